export const byteUnits = ['B', 'KB', 'MB', 'GB', 'TB'] as const;

export function formatBytes(n: number, decimals = 1): string {
  if (!Number.isFinite(n) || n <= 0) return '0 B';
  const index = Math.min(Math.floor(Math.log(n) / Math.log(1024)), byteUnits.length - 1);
  const value = n / 1024 ** index;
  const digits = index === 0 || value >= 100 ? 0 : decimals;
  return `${value.toFixed(digits)} ${byteUnits[index]}`;
}

export function formatDuration(seconds: number): string {
  const t = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const d = Math.floor(t / 86400);
  const h = Math.floor((t % 86400) / 3600);
  const m = Math.floor((t % 3600) / 60);
  const s = t % 60;
  if (d > 0) return `${d}d ${h}h`;
  if (h > 0) return `${h}h ${m}m`;
  if (m > 0) return `${m}m ${s}s`;
  return `${s}s`;
}

export function formatPercent(p: number): string {
  return p < 10 ? `${p.toFixed(1)}%` : `${Math.round(p)}%`;
}
