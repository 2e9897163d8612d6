import type { ProcessInfo, ServiceCategory, ServiceInfo, UnitActiveState } from '../api/types';

export const sampleUser = 'marta';

type Row = [name: string, displayName: string, category: ServiceCategory, icon: string, state: UnitActiveState, enabled: boolean, description: string];

const serviceRows: Row[] = [
  ['nginx.service', 'Nginx', 'web', 'nginx', 'active', true, 'A high performance web server and a reverse proxy server'],
  ['apache2.service', 'Apache HTTP Server', 'web', 'apache', 'inactive', false, 'The Apache HTTP Server'],
  ['mariadb.service', 'MariaDB', 'database', 'mariadb', 'inactive', false, 'MariaDB 10.11 database server'],
  ['postgresql.service', 'PostgreSQL', 'database', 'postgresql', 'inactive', false, 'PostgreSQL RDBMS'],
  ['redis-server.service', 'Redis', 'database', 'redis', 'failed', true, 'Advanced key-value store'],
  ['php8.2-fpm.service', 'PHP 8.2 FPM', 'runtime', 'php', 'active', true, 'The PHP 8.2 FastCGI Process Manager'],
  ['php8.4-fpm.service', 'PHP 8.4 FPM', 'runtime', 'php', 'active', true, 'The PHP 8.4 FastCGI Process Manager'],
  ['docker.service', 'Docker', 'containers', 'docker', 'inactive', false, 'Docker Application Container Engine'],
  ['ssh.service', 'OpenSSH', 'network', 'ssh', 'active', true, 'OpenBSD Secure Shell server'],
  ['bluetooth.service', 'Bluetooth', 'network', 'bluetooth', 'active', true, 'Bluetooth service'],
  ['NetworkManager.service', 'NetworkManager', 'network', 'network', 'active', true, 'Network Manager'],
  ['cups.service', 'CUPS (impresión)', 'system', 'printer', 'active', true, 'CUPS Scheduler'],
  ['cron.service', 'cron', 'system', 'service', 'active', true, 'Regular background program processing daemon'],
  ['systemd-journald.service', 'systemd-journald', 'system', 'service', 'active', false, 'Journal Service'],
];

export function makeService(
  name: string,
  displayName: string,
  category: ServiceCategory,
  icon: string,
  activeState: UnitActiveState,
  enabled: boolean,
  description: string,
): ServiceInfo {
  return {
    name,
    displayName,
    description,
    category,
    icon,
    activeState,
    subState: activeState === 'active' ? 'running' : 'dead',
    loadState: 'loaded',
    unitFileState: enabled ? 'enabled' : 'disabled',
    enabled,
    canEnable: true,
    canToggle: true,
  };
}

export function sampleServices(): ServiceInfo[] {
  return serviceRows.map((row) => makeService(...row));
}

const processRows: [name: string, user: string, mib: number][] = [
  ['systemd', 'root', 12],
  ['nginx', 'root', 6],
  ['nginx', 'www-data', 9],
  ['mariadbd', 'mysql', 180],
  ['php-fpm8.4', 'root', 24],
  ['php-fpm8.4', 'www-data', 31],
  ['gnome-shell', sampleUser, 420],
  ['firefox', sampleUser, 890],
  ['code', sampleUser, 650],
  ['node', sampleUser, 210],
  ['Xwayland', sampleUser, 90],
  ['pipewire', sampleUser, 18],
  ['sshd', 'root', 8],
  ['cupsd', 'root', 11],
  ['bash', sampleUser, 5],
];

/** One process as the back end lists it, sleeping, started from /usr/bin; `fields` sets the rest. */
export function makeProcess(pid: number, name: string, fields: Partial<ProcessInfo> = {}): ProcessInfo {
  return { pid, parentPid: 1, name, command: `/usr/bin/${name}`, user: 'root', cpu: 0, memoryBytes: 0, status: 'Sleeping', ...fields };
}

export function sampleProcesses(): Omit<ProcessInfo, 'cpu'>[] {
  return processRows.map(([name, user, mib], i) => ({
    pid: 1000 + 37 * i,
    parentPid: 1,
    name,
    command: `/usr/bin/${name}`,
    user,
    memoryBytes: mib * 1048576,
    status: 'Sleeping',
  }));
}

/** Busy processes get a wider CPU range so the table has something to sort. */
export function sampleCpu(name: string): number {
  return Math.random() * (name === 'firefox' ? 12 : 3);
}

export const sampleLogs = [
  '2026-03-02T09:14:07+0100 halvern systemd[1]: Starting nginx.service - A high performance web server and a reverse proxy server...',
  '2026-03-02T09:14:07+0100 halvern systemd[1]: Started nginx.service - A high performance web server and a reverse proxy server.',
];
