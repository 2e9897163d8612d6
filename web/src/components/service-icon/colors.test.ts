import { contrastColor, iconColor, mixColor } from './colors';
import { defaultIconColor, processIconKey } from './icons';

describe('contrastColor', () => {
  it.each([
    ['ollama', true, '#8c8c8c'],
    ['mariadb', true, '#8ca4ab'],
    ['kafka', true, '#9c9a9b'],
    ['k3s', false, '#a68112'],
    ['tomcat', false, '#a18f4c'],
    ['zerotier', false, '#FFB441'],
    ['nginx', false, '#009639'],
    ['k3s', true, '#FFC61C'], // light colours are fine on the dark theme
    ['ollama', false, '#000000'], // and dark ones on the light theme
  ])('%s (dark %s) → %s', (key, dark, colour) => {
    expect(contrastColor(iconColor(key), dark)).toBe(colour);
  });

  it('never changes the default colour', () => {
    expect(contrastColor(defaultIconColor, true)).toBe(defaultIconColor);
    expect(contrastColor(defaultIconColor, false)).toBe(defaultIconColor);
  });
});

describe('mixColor', () => {
  it.each([
    [[0, 0, 0], 255, 0.5, '#808080'], // 127.5 rounds up
    [[255, 255, 255], 0, 0.35, '#a6a6a6'],
    [[16, 32, 48], 255, 0, '#102030'],
  ] as const)('%j toward %s by %s → %s', (channels, target, fraction, colour) => {
    expect(mixColor(channels, target, fraction)).toBe(colour);
  });
});

describe('iconColor', () => {
  it('uses the brand colour or the default', () => {
    expect(iconColor('redis')).toBe('#FF4438');
    expect(iconColor('service')).toBe(defaultIconColor);
    expect(iconColor('no-such-key')).toBe(defaultIconColor);
  });
});

describe('processIconKey', () => {
  it.each([
    ['nginx', 'nginx'],
    ['nginx: worker', 'nginx'],
    ['httpd', 'apache'],
    ['apache2', 'apache'],
    ['mysqld', 'mariadb'],
    ['postgres', 'postgresql'],
    ['redis-server', 'redis'],
    ['mongod', 'mongodb'],
    ['php-fpm8.4', 'php'],
    ['deno', 'node'],
    ['nodejs', undefined],
    ['dockerd', 'docker'],
    ['containerd-shim', 'containerd'],
    ['podman', 'podman'],
    ['ssh-agent', 'ssh'],
    ['cupsd', 'printer'],
    ['kworker/0:1', undefined],
  ])('%s → %s', (name, key) => {
    expect(processIconKey(name)).toBe(key);
  });
});
