import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { ArrowDown, ArrowUp, Check, Plus, Search, X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import type { ServiceInfo, Stack } from '../../api/types';
import { ServiceIcon } from '../../components/service-icon/ServiceIcon';
import { Button } from '../../components/ui/Button';
import { Input } from '../../components/ui/Input';
import { cn } from '../../lib/cn';
import { fuzzyFilter } from '../../lib/fuzzy';
import { firstCharacters } from '../../lib/text';
import { devCategories } from '../services/model';
import { stackColors, type EditorValues } from './stacks';

export const candidateLimit = 60;
/** The longest stack name, in characters as a reader counts them. */
export const nameLimit = 40;

export function editorCandidates(services: readonly ServiceInfo[], search: string): ServiceInfo[] {
  const matches =
    search.trim() === ''
      ? services.filter((s) => devCategories.includes(s.category))
      : fuzzyFilter(services, search, (s) => [s.displayName, s.name]);
  return matches.slice(0, candidateLimit);
}

export function moveItem<T>(items: readonly T[], index: number, offset: -1 | 1): T[] {
  const target = index + offset;
  if (target < 0 || target >= items.length) return items.slice();
  const next = items.slice();
  [next[index], next[target]] = [next[target], next[index]];
  return next;
}

function removeAt<T>(items: readonly T[], index: number): T[] {
  return items.filter((_, i) => i !== index);
}

/** A row's controls, by the name the list finds them with. */
type RowControl = 'up' | 'down' | 'remove';

/**
 * Where the focus goes after a change to the order list: a moved unit keeps it on its row, on the
 * arrow pressed unless that is now unavailable (then the other one); a removal gives it to the row
 * now in that place, else the one before, else `undefined` (the list is empty).
 */
function focusAfterChange(
  change: { kind: 'move'; from: number; offset: -1 | 1 } | { kind: 'remove'; index: number },
  length: number,
): { index: number; control: RowControl } | undefined {
  if (change.kind === 'remove') {
    if (length === 0) return undefined;
    return { index: Math.min(change.index, length - 1), control: 'remove' };
  }
  const index = Math.min(Math.max(change.from + change.offset, 0), length - 1);
  const pressed: RowControl = change.offset < 0 ? 'up' : 'down';
  const available = pressed === 'up' ? index > 0 : index < length - 1;
  if (available) return { index, control: pressed };
  if (length > 1) return { index, control: pressed === 'up' ? 'down' : 'up' };
  return { index, control: 'remove' };
}

export const editorFormId = 'stack-editor-form';

interface StackEditorFormProps {
  stack: Stack | undefined;
  services: readonly ServiceInfo[];
  onSave: (values: EditorValues) => void;
  onCanSaveChange: (canSave: boolean) => void;
}

export function StackEditorForm({ stack, services, onSave, onCanSaveChange }: StackEditorFormProps) {
  const { t } = useTranslation();
  const [name, setName] = useState(stack?.name ?? '');
  const [color, setColor] = useState(stack?.color ?? stackColors[0]);
  const [units, setUnits] = useState<string[]>(stack?.units ?? []);
  const [search, setSearch] = useState('');
  const searchId = useId();
  const candidates = useMemo(() => editorCandidates(services, search), [services, search]);
  const byName = useMemo(() => new Map(services.map((s) => [s.name, s])), [services]);
  const chosen = new Set(units);
  const canSave = name.trim() !== '' && units.length > 0;
  useEffect(() => onCanSaveChange(canSave), [canSave, onCanSaveChange]);
  const toggle = (unit: string) => setUnits((u) => (u.includes(unit) ? u.filter((x) => x !== unit) : [...u, unit]));
  const orderList = useRef<HTMLOListElement>(null);
  const searchInput = useRef<HTMLInputElement>(null);
  // Set by a row's button; taken once the list shows the change. The pressed button may be disabled
  // or gone by then, and the focus would fall out of the dialog.
  const refocus = useRef<ReturnType<typeof focusAfterChange> | null>(null);
  useLayoutEffect(() => {
    if (refocus.current === null) return;
    const target = refocus.current;
    refocus.current = null;
    const control = target
      ? orderList.current?.children[target.index]?.querySelector<HTMLElement>(`[data-control="${target.control}"]`)
      : searchInput.current;
    control?.focus();
  }, [units]);
  const move = (index: number, offset: -1 | 1) => {
    refocus.current = focusAfterChange({ kind: 'move', from: index, offset }, units.length);
    setUnits((u) => moveItem(u, index, offset));
  };
  const remove = (index: number) => {
    refocus.current = focusAfterChange({ kind: 'remove', index }, units.length - 1);
    setUnits((u) => removeAt(u, index));
  };

  return (
    <form
      id={editorFormId}
      className="flex flex-col gap-5"
      onSubmit={(e) => {
        e.preventDefault();
        if (!canSave) return;
        onSave({ name: name.trim(), color, units });
      }}
    >
      <label className="flex flex-col gap-1.5">
        <span className="text-sm font-medium">{t('editor.name')}</span>
        <Input
          autoFocus
          value={name}
          placeholder={t('editor.namePlaceholder')}
          // Not maxLength: it counts UTF-16 units, so it would allow half as many emoji, or cut one in two.
          onChange={(e) => setName(firstCharacters(e.target.value, nameLimit))}
        />
      </label>
      <fieldset>
        <legend className="mb-2 text-sm font-medium">{t('editor.color')}</legend>
        <div className="flex flex-wrap gap-2">
          {stackColors.map((c) => (
            <button
              key={c}
              type="button"
              aria-label={c}
              aria-pressed={color === c}
              onClick={() => setColor(c)}
              className={cn(
                'flex size-7 items-center justify-center rounded-full transition-transform hover:scale-110',
                color === c && 'ring-2 ring-foreground/40 ring-offset-2 ring-offset-surface',
              )}
              style={{ backgroundColor: c }}
            >
              {color === c && <Check className="size-4 text-white" />}
            </button>
          ))}
        </div>
      </fieldset>
      <div>
        <p className="mb-2 text-sm font-medium">{t('editor.order')}</p>
        {units.length === 0 ? (
          <p className="rounded-xl border border-dashed border-border px-4 py-5 text-center text-sm text-muted">
            {t('editor.noneSelected')}
          </p>
        ) : (
          <ol ref={orderList} aria-label={t('editor.order')} className="flex flex-col gap-1.5">
            {units.map((unit, index) => {
              const service = byName.get(unit);
              return (
                // Keyed by place: a unit may be listed twice, and each entry is its own row.
                <li key={index} className="flex items-center gap-2.5 rounded-xl bg-surface-2 py-1.5 pr-1.5 pl-3 text-sm">
                  <span className="w-4 text-xs text-muted tabular-nums">{index + 1}</span>
                  <ServiceIcon icon={service?.icon ?? 'service'} size="sm" />
                  <span className="min-w-0 flex-1 truncate">{service?.displayName ?? unit}</span>
                  <Button variant="ghost" size="icon-sm" data-control="up" aria-label={t('editor.moveUp')} disabled={index === 0} onClick={() => move(index, -1)}>
                    <ArrowUp />
                  </Button>
                  <Button variant="ghost" size="icon-sm" data-control="down" aria-label={t('editor.moveDown')} disabled={index === units.length - 1} onClick={() => move(index, 1)}>
                    <ArrowDown />
                  </Button>
                  <Button variant="ghost" size="icon-sm" data-control="remove" aria-label={t('editor.remove')} onClick={() => remove(index)}>
                    <X />
                  </Button>
                </li>
              );
            })}
          </ol>
        )}
      </div>
      <div>
        <label htmlFor={searchId} className="mb-2 block text-sm font-medium">
          {t('editor.services')}
        </label>
        <Input
          ref={searchInput}
          id={searchId}
          type="search"
          icon={<Search />}
          placeholder={t('editor.searchServices')}
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && e.preventDefault()}
        />
        <div data-testid="editor-candidates" className="mt-2 grid max-h-56 grid-cols-1 gap-1.5 overflow-y-auto sm:grid-cols-2">
          {candidates.map((service) => {
            const selected = chosen.has(service.name);
            return (
              <button
                key={service.name}
                type="button"
                aria-pressed={selected}
                onClick={() => toggle(service.name)}
                className={cn(
                  'flex items-center gap-2.5 rounded-xl border px-2.5 py-2 text-left transition-colors',
                  selected ? 'border-accent/40 bg-accent-soft' : 'border-border hover:bg-surface-2',
                )}
              >
                <ServiceIcon icon={service.icon} size="sm" />
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-sm font-medium">{service.displayName}</span>
                  <span className="block truncate font-mono text-[11px] text-muted">{service.name}</span>
                </span>
                {selected ? <Check className="size-4 shrink-0 text-accent" /> : <Plus className="size-4 shrink-0 text-muted" />}
              </button>
            );
          })}
        </div>
      </div>
    </form>
  );
}
