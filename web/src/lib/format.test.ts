import { formatBytes, formatDuration, formatPercent } from './format';

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [-5, '0 B'],
    [Number.NaN, '0 B'],
    [Number.POSITIVE_INFINITY, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [150000, '146 KB'],
    [6266880, '6.0 MB'],
    [2048 * 1024 ** 4, '2048 TB'],
  ])('%s bytes → %s', (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });

  it('honours the number of decimals below 100 units', () => {
    expect(formatBytes(1536, 2)).toBe('1.50 KB');
    expect(formatBytes(150000, 2)).toBe('146 KB');
  });
});

describe('formatDuration', () => {
  it.each([
    [0, '0s'],
    [-3, '0s'],
    [59.9, '59s'],
    [61, '1m 1s'],
    [3723, '1h 2m'],
    [90000, '1d 1h'],
    [18340, '5h 5m'],
  ])('%s s → %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});

describe('formatPercent', () => {
  it.each([
    [3.14159, '3.1%'],
    [0, '0.0%'],
    [9.96, '10.0%'],
    [10, '10%'],
    [42.6, '43%'],
  ])('%s → %s', (p, text) => {
    expect(formatPercent(p)).toBe(text);
  });
});
