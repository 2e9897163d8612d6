import { brandIcons, defaultIconColor } from './icons';

export type Rgb = readonly [number, number, number];

export function iconColor(key: string): string {
  const brand = brandIcons[key];
  return brand ? `#${brand.hex}` : defaultIconColor;
}

function parseHex(colour: string): Rgb {
  const hex = colour.replace('#', '');
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)) as unknown as Rgb;
}

function toHex(channel: number): string {
  return Math.floor(channel + 0.5).toString(16).padStart(2, '0');
}

export function mixColor(channels: Rgb, target: number, fraction: number): string {
  return `#${channels.map((c) => toHex(c + (target - c) * fraction)).join('')}`;
}

/** Keeps brand colours legible: very dark ones are lifted in the dark theme, very light ones darkened in the light theme. */
export function contrastColor(colour: string, dark: boolean): string {
  const rgb = parseHex(colour);
  const luminance = (0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]) / 255;
  if (dark && luminance < 0.35) return mixColor(rgb, 255, 0.55);
  if (!dark && luminance > 0.75) return mixColor(rgb, 0, 0.35);
  return colour;
}
