import type { ProcessInfo, ServiceCategory, UnitActiveState } from '../api/types';
import { makeService, sampleUser } from './data';

const categories: ServiceCategory[] = ['web', 'database', 'runtime', 'containers', 'messaging', 'tools'];
const icons = ['nginx', 'mariadb', 'php', 'docker', 'rabbitmq', 'jenkins', 'network', 'service', 'redis', 'node'];
const states: UnitActiveState[] = ['active', 'inactive', 'active', 'failed', 'inactive'];

/** 600 services over the development categories, so the default view shows all of them. */
export function benchServices() {
  return Array.from({ length: 600 }, (_, i) => {
    const category = categories[i % 6];
    return makeService(
      `bench-unit-${String(i).padStart(3, '0')}.service`,
      `Bench unit ${i}`,
      category,
      icons[i % icons.length],
      states[i % states.length],
      i % 2 === 0,
      `Synthetic service number ${i} for the page benchmark`,
    );
  });
}

const names = ['chrome', 'node', 'nginx', 'postgres', 'php-fpm8.4', 'kworker/0:1', 'bash', 'python3', 'java', 'code'];
const users = [sampleUser, 'root', 'www-data', 'postgres', ''];

export function benchProcesses(): Omit<ProcessInfo, 'cpu'>[] {
  return Array.from({ length: 5000 }, (_, i) => {
    const name = names[i % names.length];
    return {
      pid: 2 + i,
      parentPid: 1,
      name,
      command: `/usr/bin/${name} --worker=${i} --config /etc/${name}/bench.conf`,
      user: users[i % users.length],
      memoryBytes: ((i * 7919) % 900) * 1048576 + 4096,
      status: 'Sleeping',
    };
  });
}
