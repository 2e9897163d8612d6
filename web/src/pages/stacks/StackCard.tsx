import { Ellipsis, Pencil, Play, Rocket, Square, Trash2 } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { ServiceInfo, Stack } from '../../api/types';
import { ServiceIcon } from '../../components/service-icon/ServiceIcon';
import { Button } from '../../components/ui/Button';
import { Menu, MenuContent, MenuItem, MenuSeparator } from '../../components/ui/Menu';
import { StatusDot } from '../../components/ui/Status';
import { Switch } from '../../components/ui/Switch';
import { summarizeStack } from './stacks';
import { useStackRun } from './useRunStack';

interface StackCardProps {
  stack: Stack;
  services: readonly ServiceInfo[];
  onEdit: (stack: Stack) => void;
  onDelete: (stack: Stack) => void;
  onToggleStartOnLaunch: (stack: Stack, on: boolean) => void;
}

export function StackCard({ stack, services, onEdit, onDelete, onToggleStartOnLaunch }: StackCardProps) {
  const { t } = useTranslation();
  const run = useStackRun(stack);
  const summary = summarizeStack(stack, services);
  const runningAction = run.running;
  const percent = summary.total === 0 ? 0 : (summary.active / summary.total) * 100;

  return (
    <article
      data-stack={stack.id}
      className="animate-card-in relative flex flex-col overflow-hidden rounded-2xl border border-border bg-surface shadow-card"
    >
      <div
        aria-hidden
        className="pointer-events-none absolute inset-x-0 top-0 h-24 opacity-[0.13]"
        style={{ background: `linear-gradient(to bottom, ${stack.color}, transparent)` }}
      />
      <div className="relative flex flex-1 flex-col gap-4 p-5">
        <div className="flex items-start gap-3">
          <span className="flex size-11 shrink-0 items-center justify-center rounded-xl text-white" style={{ backgroundColor: stack.color }}>
            <Rocket className="size-5" />
          </span>
          <div className="min-w-0 flex-1">
            <h2 className="truncate font-semibold">{stack.name}</h2>
            <p className="text-[13px] text-muted">{t('stacks.running', { active: summary.active, total: summary.total })}</p>
          </div>
          <Menu
          trigger={
            <Button variant="ghost" size="icon-sm" aria-label={t('common.edit')}><Ellipsis /></Button>
          }
        >
            <MenuContent>
              <MenuItem icon={<Pencil />} onSelect={() => onEdit(stack)}>
                {t('common.edit')}
              </MenuItem>
              <MenuSeparator />
              <MenuItem icon={<Trash2 />} destructive onSelect={() => onDelete(stack)}>
                {t('common.delete')}
              </MenuItem>
            </MenuContent>
          </Menu>
        </div>
        <div className="h-1.5 overflow-hidden rounded-full bg-surface-2" role="presentation">
          <div
            data-testid="stack-progress"
            className="h-full rounded-full transition-[width] duration-500"
            style={{ width: `${percent}%`, backgroundColor: stack.color }}
          />
        </div>
        <ol className="flex flex-col gap-2">
          {summary.members.map((member, index) => (
            <li key={`${member.unit}-${index}`} className="flex items-center gap-2.5 text-sm">
              <span className="w-4 text-right text-xs text-muted tabular-nums">{index + 1}</span>
              <ServiceIcon icon={member.service?.icon ?? 'service'} size="sm" />
              <span className="min-w-0 flex-1 truncate">{member.service?.displayName ?? member.unit}</span>
              {member.service ? (
                <StatusDot state={member.service.activeState} />
              ) : (
                <span className="text-xs text-danger">{t('stacks.missing')}</span>
              )}
            </li>
          ))}
        </ol>
        <div className="mt-auto flex flex-col gap-3">
          <div className="grid grid-cols-2 gap-2">
            <Button
              variant="primary"
              icon={<Play />}
              loading={runningAction === 'start'}
              disabled={runningAction !== undefined || summary.allActive}
              focusableWhenDisabled
              onClick={() => run.start('start')}
            >
              {t('stacks.startAll')}
            </Button>
            <Button
              variant="outline"
              icon={<Square />}
              loading={runningAction === 'stop'}
              disabled={runningAction !== undefined || summary.active === 0}
              focusableWhenDisabled
              onClick={() => run.start('stop')}
            >
              {t('stacks.stopAll')}
            </Button>
          </div>
          <div className="flex items-center justify-between gap-3">
            <span className="text-[13px] text-muted">{t('stacks.startOnLaunch')}</span>
            <Switch
              tone="accent"
              checked={stack.startOnLaunch}
              aria-label={t('stacks.startOnLaunch')}
              onCheckedChange={(on) => onToggleStartOnLaunch(stack, on)}
            />
          </div>
        </div>
      </div>
    </article>
  );
}
