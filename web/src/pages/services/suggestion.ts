import type { ServiceInfo } from '../../api/types';

export interface StackSuggestion {
  name: string;
  units: string[];
}

export function phpVersion(unit: string): number {
  const match = /^php(\d+(?:\.\d+)?)-fpm\.service$/.exec(unit);
  return match ? Number.parseFloat(match[1]) : 0;
}

function firstWithIcon(services: readonly ServiceInfo[], keys: readonly string[]): ServiceInfo | undefined {
  for (const key of keys) {
    const found = services.find((s) => s.icon === key);
    if (found) return found;
  }
  return undefined;
}

const webLetter: Record<string, string> = { nginx: 'E', apache: 'A', caddy: 'C' };

/** Proposes a first stack from the web server, database and PHP-FPM found on the machine. */
export function suggestStack(services: readonly ServiceInfo[]): StackSuggestion | undefined {
  const web = firstWithIcon(services, ['nginx', 'apache', 'caddy']);
  const database = firstWithIcon(services, ['mariadb', 'mysql', 'postgresql']);
  const php = services
    .filter((s) => s.icon === 'php')
    .map((s, index) => ({ s, index }))
    .sort((a, b) => {
      const activeFirst = Number(b.s.activeState === 'active') - Number(a.s.activeState === 'active');
      if (activeFirst !== 0) return activeFirst;
      const byVersion = phpVersion(b.s.name) - phpVersion(a.s.name);
      return byVersion !== 0 ? byVersion : a.index - b.index;
    })[0]?.s;

  const units = [database, php, web].filter((s): s is ServiceInfo => s !== undefined).map((s) => s.name);
  if (units.length < 2 || !web) return undefined;

  const name =
    database && php ? `L${webLetter[web.icon]}${database.icon === 'postgresql' ? 'P' : 'M'}P` : 'Web';
  return { name, units };
}
