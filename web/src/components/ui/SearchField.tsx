import { useRef } from 'react';
import { Search, X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { useHotkey } from '../../lib/useHotkey';
import { Input } from './Input';
import { Kbd } from './Kbd';

interface SearchFieldProps {
  value: string;
  onChange: (value: string) => void;
  placeholder?: string;
  className?: string;
}

export function SearchField({ value, onChange, placeholder, className }: SearchFieldProps) {
  const { t } = useTranslation();
  const ref = useRef<HTMLInputElement>(null);
  const label = placeholder ?? t('common.search');
  useHotkey('k', () => {
    ref.current?.focus();
    ref.current?.select();
  });
  return (
    <Input
      ref={ref}
      type="search"
      className={className}
      icon={<Search />}
      placeholder={label}
      aria-label={label}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.preventDefault();
          onChange('');
          e.currentTarget.blur();
        }
      }}
      trailing={
        value !== '' ? (
          <button
            type="button"
            aria-label={t('common.close')}
            className="flex text-muted hover:text-foreground"
            onClick={() => {
              onChange('');
              ref.current?.focus();
            }}
          >
            <X className="size-4" />
          </button>
        ) : (
          <Kbd className="shrink-0">Ctrl K</Kbd>
        )
      }
    />
  );
}
