import { Check, Copy } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { cn } from '../../lib/cn';
import { Button } from './Button';
import { Tooltip } from './Tooltip';

export function CopyCommand({ command, className }: { command: string; className?: string }) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = window.setTimeout(() => setCopied(false), 1500);
    return () => window.clearTimeout(timer);
  }, [copied]);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(command);
      setCopied(true);
    } catch {
      // A refused clipboard leaves the button as it was.
    }
  };
  return (
    <div className={cn('flex items-center gap-2 rounded-lg bg-surface-2 py-1 pr-1 pl-3', className)}>
      <code className="selectable min-w-0 flex-1 truncate font-mono text-[12.5px]">{command}</code>
      <Tooltip content={copied ? t('common.copied') : t('common.copy')}>
        <Button variant="ghost" size="icon-sm" aria-label={copied ? t('common.copied') : t('common.copy')} onClick={copy}>
          {copied ? <Check className="text-success" /> : <Copy />}
        </Button>
      </Tooltip>
    </div>
  );
}
