import { memo } from 'react';
import { cn } from '../../lib/cn';
import { useDarkMode } from '../../lib/theme';
import { contrastColor, iconColor } from './colors';
import { brandIcons, genericIcons, iconSizes, type IconSize } from './icons';
import { Cog } from 'lucide-react';

interface ServiceIconProps {
  icon: string;
  size?: IconSize;
  className?: string;
}

export const ServiceIcon = memo(function ServiceIcon({ icon, size = 'md', className }: ServiceIconProps) {
  const dark = useDarkMode();
  const colour = contrastColor(iconColor(icon), dark);
  const { tile, glyph } = iconSizes[size];
  const brand = brandIcons[icon];
  const Generic = genericIcons[icon] ?? Cog;
  return (
    <span
      aria-hidden
      data-icon={icon}
      className={cn('inline-flex shrink-0 items-center justify-center', tile, className)}
      style={{
        color: colour,
        backgroundColor: `color-mix(in srgb, ${colour} ${dark ? 16 : 11}%, transparent)`,
        boxShadow: `inset 0 0 0 1px color-mix(in srgb, ${colour} 18%, transparent)`,
      }}
    >
      {brand ? (
        <svg viewBox="0 0 24 24" width={glyph} height={glyph} fill="currentColor">
          <path d={brand.path} />
        </svg>
      ) : (
        <Generic size={glyph} strokeWidth={1.8} />
      )}
    </span>
  );
});
