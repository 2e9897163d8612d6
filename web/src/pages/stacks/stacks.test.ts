import type { ServiceInfo, Stack } from '../../api/types';
import { makeService, sampleServices } from '../../mock/data';
import { candidateLimit, editorCandidates, moveItem } from './StackEditorForm';
import { applyEditorValues, changeStackAt, placeOf, removeStackAt, stackKeys, summarizeStack } from './stacks';

const services = sampleServices();

describe('summarizeStack', () => {
  it.each([
    { units: ['nginx.service', 'php8.4-fpm.service'], active: 2, total: 2, allActive: true },
    { units: ['nginx.service', 'mariadb.service'], active: 1, total: 2, allActive: false },
    { units: ['nginx.service', 'gone.service'], active: 1, total: 2, allActive: false },
    { units: ['redis-server.service'], active: 0, total: 1, allActive: false },
    { units: [], active: 0, total: 0, allActive: true },
  ])('$units → $active/$total', ({ units, active, total, allActive }) => {
    const summary = summarizeStack({ units }, services);
    expect({ active: summary.active, total: summary.total, allActive: summary.allActive }).toEqual({ active, total, allActive });
    expect(summary.members.map((m) => [m.unit, m.service?.name])).toEqual(
      units.map((u) => [u, u === 'gone.service' ? undefined : u]),
    );
  });
});

describe('applyEditorValues', () => {
  const values = (name: string) => ({ name, color: '#22c55e', units: ['nginx.service'] });

  it('gives new stacks free ids from their names', () => {
    let stacks: Stack[] = [];
    for (let i = 0; i < 3; i++) stacks = applyEditorValues(stacks, undefined, values('Café Web'));
    expect(stacks.map((s) => s.id)).toEqual(['cafe-web', 'cafe-web-2', 'cafe-web-3']);
    expect(stacks[0]).toEqual({ id: 'cafe-web', name: 'Café Web', color: '#22c55e', units: ['nginx.service'], startOnLaunch: false });
    expect(applyEditorValues([], undefined, values('!!!'))[0].id).toBe('stack');
  });

  it('keeps id, position and start-on-launch when editing', () => {
    const original: Stack = { id: 'web', name: 'Web', color: '#6366f1', units: ['a.service'], startOnLaunch: true };
    const other: Stack = { ...original, id: 'other', name: 'Other' };
    const result = applyEditorValues([original, other], { id: 'web', sameIdBefore: 0 }, { name: 'Renamed', color: '#ef4444', units: ['b.service'] });
    expect(result).toEqual([
      { id: 'web', name: 'Renamed', color: '#ef4444', units: ['b.service'], startOnLaunch: true },
      other,
    ]);
  });
});

describe('stacks sharing an id', () => {
  const stack = (id: string, name: string, units: string[]): Stack => ({ id, name, color: '#6366f1', units, startOnLaunch: false });
  const dupA = stack('dup', 'Dup A', ['a.service']);
  const other = stack('other', 'Other', ['o.service']);
  const dupB = stack('dup', 'Dup B', ['b.service']);
  const dupC = stack('dup', 'Dup C', ['c.service']);
  const list = [dupA, other, dupB, dupC];

  it('tells them apart by how many before share the id', () => {
    expect(list.map((s) => placeOf(list, s))).toEqual([
      { id: 'dup', sameIdBefore: 0 },
      { id: 'other', sameIdBefore: 0 },
      { id: 'dup', sameIdBefore: 1 },
      { id: 'dup', sameIdBefore: 2 },
    ]);
    expect(new Set(stackKeys(list)).size).toBe(list.length);
    expect(stackKeys([dupA, other])).toEqual(['dup', 'other']);
  });

  it.each([
    ['editing', (l: Stack[]) => applyEditorValues(l, placeOf(l, dupB), { name: 'Dup B2', color: '#ef4444', units: ['x.service'] }),
      [dupA, other, { ...dupB, name: 'Dup B2', color: '#ef4444', units: ['x.service'] }, dupC]],
    ['switching start-on-launch', (l: Stack[]) => changeStackAt(l, placeOf(l, dupC), (s) => ({ ...s, startOnLaunch: true })),
      [dupA, other, dupB, { ...dupC, startOnLaunch: true }]],
    ['deleting', (l: Stack[]) => removeStackAt(l, placeOf(l, dupB)), [dupA, other, dupC]],
    ['deleting the first', (l: Stack[]) => removeStackAt(l, placeOf(l, dupA)), [other, dupB, dupC]],
    ['acting on a place the list no longer has', (l: Stack[]) => removeStackAt(l, { id: 'dup', sameIdBefore: 3 }), list],
  ] as const)('%s changes that one stack only', (_what, act, expected) => {
    expect(act([...list])).toEqual(expected);
  });
});

describe('editorCandidates', () => {
  it('offers development categories when the search is blank', () => {
    const offered = editorCandidates(services, '  ').map((s) => s.name);
    expect(offered).not.toContain('ssh.service');
    expect(offered).not.toContain('cron.service');
    expect(offered[0]).toBe('nginx.service');
  });

  it('searches every service, network ones included', () => {
    expect(editorCandidates(services, 'ssh').map((s) => s.name)).toContain('ssh.service');
  });

  it(`lists at most ${candidateLimit}`, () => {
    const many: ServiceInfo[] = Array.from({ length: 75 }, (_, i) =>
      makeService(`unit-${i}.service`, `Unit ${i}`, 'tools', 'service', 'inactive', false, ''),
    );
    expect(editorCandidates(many, 'unit')).toHaveLength(60);
    expect(editorCandidates(many, '')).toHaveLength(60);
  });
});

describe('moveItem', () => {
  it.each([
    [1, -1, ['b', 'a', 'c']],
    [1, 1, ['a', 'c', 'b']],
    [0, -1, ['a', 'b', 'c']],
    [2, 1, ['a', 'b', 'c']],
  ] as const)('index %s by %s', (index, offset, expected) => {
    expect(moveItem(['a', 'b', 'c'], index, offset)).toEqual(expected);
  });
});
