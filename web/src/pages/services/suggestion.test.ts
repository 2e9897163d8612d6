import type { ServiceInfo } from '../../api/types';
import { makeService } from '../../mock/data';
import { phpVersion, suggestStack } from './suggestion';

const svc = (name: string, icon: string, state: ServiceInfo['activeState'] = 'inactive') =>
  makeService(name, name, 'web', icon, state, false, '');

describe('phpVersion', () => {
  it.each([
    ['php8.4-fpm.service', 8.4],
    ['php8.2-fpm.service', 8.2],
    ['php7-fpm.service', 7],
    ['php-fpm.service', 0],
    ['php8.4-fpm.socket', 0],
    ['nginx.service', 0],
  ])('%s → %s', (unit, version) => {
    expect(phpVersion(unit)).toBe(version);
  });
});

describe('suggestStack', () => {
  it.each([
    {
      label: 'nginx, mariadb and two PHP-FPM: LEMP with the active newer PHP',
      services: [
        svc('nginx.service', 'nginx'),
        svc('mariadb.service', 'mariadb'),
        svc('php8.2-fpm.service', 'php'),
        svc('php8.4-fpm.service', 'php', 'active'),
      ],
      expected: { name: 'LEMP', units: ['mariadb.service', 'php8.4-fpm.service', 'nginx.service'] },
    },
    {
      label: 'apache and php-fpm alone: Web, PHP first',
      services: [svc('apache2.service', 'apache'), svc('php-fpm.service', 'php')],
      expected: { name: 'Web', units: ['php-fpm.service', 'apache2.service'] },
    },
    {
      label: 'no web server: nothing',
      services: [svc('mariadb.service', 'mariadb'), svc('php-fpm.service', 'php')],
      expected: undefined,
    },
    {
      label: 'a web server alone: nothing',
      services: [svc('nginx.service', 'nginx')],
      expected: undefined,
    },
    {
      label: 'an active PHP beats an inactive newer one; the higher of two active wins',
      services: [
        svc('caddy.service', 'caddy'),
        svc('postgresql.service', 'postgresql'),
        svc('php8.5-fpm.service', 'php'),
        svc('php8.1-fpm.service', 'php', 'active'),
        svc('php8.3-fpm.service', 'php', 'active'),
      ],
      expected: { name: 'LCPP', units: ['postgresql.service', 'php8.3-fpm.service', 'caddy.service'] },
    },
    {
      label: 'nginx wins over an earlier apache; mysql gives M',
      services: [
        svc('apache2.service', 'apache'),
        svc('mysql.service', 'mysql'),
        svc('nginx.service', 'nginx'),
        svc('php8.2-fpm.service', 'php'),
      ],
      expected: { name: 'LEMP', units: ['mysql.service', 'php8.2-fpm.service', 'nginx.service'] },
    },
    {
      label: 'web server and database without PHP: Web',
      services: [svc('nginx.service', 'nginx'), svc('redis.service', 'redis'), svc('postgresql.service', 'postgresql')],
      expected: { name: 'Web', units: ['postgresql.service', 'nginx.service'] },
    },
  ])('$label', ({ services, expected }) => {
    expect(suggestStack(services)).toEqual(expected);
  });
});
