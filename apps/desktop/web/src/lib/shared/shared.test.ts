import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeStorage } from '../../../tests/unit/fake-storage';
import { installFakeShell, type FakeHandler, type FakeShell } from '../shell/fake';
import {
  UPDATE_KEY,
  communityLine,
  compareVersions,
  completeAlerts,
  completeGeneral,
  defaultAlerts,
  effectiveEquipped,
  installOutcomeText,
  installUpdateNow,
  isSilentNow,
  normalizeUsageWarn,
  pendingUpdate,
  readStoredUpdate,
  receiveUpdateReady,
  updateLater,
  wearLayers,
  writeStoredUpdate
} from './shared';

describe('wearLayers', () => {
  it('skips an item worn in another slot and an unknown item', () => {
    expect(wearLayers('clay', { head: 'bow-tie', face: 'monocle' })).toEqual([]);
  });

  it('draws the cape behind and the hat in front, at the species anchors', () => {
    expect(wearLayers('shelly', { head: 'party-hat', back: 'little-cape', neck: 'bow-tie' })).toEqual([
      { id: 'little-cape', slot: 'back', behind: true, transform: 'translate(20 40) rotate(0) scale(0.85)' },
      { id: 'bow-tie', slot: 'neck', behind: false, transform: 'translate(32 44) rotate(0) scale(0.8)' },
      { id: 'party-hat', slot: 'head', behind: false, transform: 'translate(32 30) rotate(0) scale(0.9)' }
    ]);
    expect(wearLayers('bit', { back: 'little-cape' })[0].transform).toBe('translate(22 46) rotate(0) scale(0.95)');
  });
});

describe('effectiveEquipped', () => {
  const account = (enabled: unknown, head?: string, owned: unknown = { 'pumpkin-hat': 1696118400 }) => ({
    unlocks: { 'seasonal-look': { at: 1, enabled } },
    wardrobe: { owned, equipped: { head, neck: 'bow-tie' } }
  });

  it.each([
    ['October, enabled, owned, no hat', account(true), 10, 'pumpkin-hat'],
    ['November', account(true), 11, undefined],
    ['a hat worn', account(true, 'sailor-cap'), 10, 'sailor-cap'],
    ['the look switched off', account(false), 10, undefined],
    ['the look enabled as text', account('true'), 10, undefined],
    ['the hat not owned', account(true, undefined, {}), 10, undefined],
    ['no account', null, 10, undefined]
  ])('%s', (_, acc, month, head) => {
    const before = JSON.stringify(acc);
    expect(effectiveEquipped(acc, month).head).toBe(head);
    expect(JSON.stringify(acc)).toBe(before);
  });
});

describe('communityLine', () => {
  it.each([
    [{}, 'Everyone together · 0 / 500 kg'],
    [{ community: { kg: 12.9, goal: 0 } }, 'Everyone together · 12 / 500 kg'],
    [{ community: { kg: -4, goal: 800.7 } }, 'Everyone together · 0 / 800 kg'],
    [{ community: { kg: 'lots', goal: '900' } }, 'Everyone together · 0 / 500 kg'],
    [null, 'Everyone together · 0 / 500 kg']
  ])('%j', (acc, line) => {
    expect(communityLine(acc)).toBe(line);
  });
});

describe('compareVersions', () => {
  it.each([
    ['0.1.78', '0.1.78', 0],
    ['0.1.78', '0.1.78.0', 0],
    ['0.1.78+5', '0.1.78', 1],
    ['0.1.79', '0.1.78', 1],
    ['0.1.9', '0.1.10', -1],
    ['1.0.0-beta', '1.0.0', 0],
    ['0.2', '0.1.99', 1],
    ['v1.0', '0.9', -1],
    ['0.1.7x', '0.1.7', 0]
  ])('%s against %s', (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });
});

describe('the update entry', () => {
  let storage: FakeStorage;
  let shell: FakeShell | undefined;
  let running: () => unknown;

  beforeEach(() => {
    storage = new FakeStorage();
    vi.stubGlobal('localStorage', storage);
    running = () => '0.1.78';
  });
  afterEach(() => {
    shell?.restore();
    shell = undefined;
    vi.unstubAllGlobals();
  });

  const fake = (commands: Record<string, FakeHandler> = {}) =>
    (shell = installFakeShell({ 'shell:app.getVersion': () => running(), ...commands }));

  it.each([
    ['0.1.78', undefined, false],
    ['0.1.77', undefined, false],
    ['0.1.79', '0.1.79', true]
  ])('an entry for %s while 0.1.78 runs', async (version, shown, kept) => {
    fake();
    writeStoredUpdate({ version, notes: ['Faster'], seenOnDorvel: false });
    expect((await pendingUpdate())?.version).toBe(shown);
    expect(storage.items.has(UPDATE_KEY)).toBe(kept);
  });

  it('keeps the entry when the version cannot be asked', async () => {
    fake({ 'shell:app.getVersion': () => { throw new Error('no'); } });
    writeStoredUpdate({ version: '0.1.78', notes: [], seenOnDorvel: true });
    expect(await pendingUpdate()).toEqual({ version: '0.1.78', notes: [], seenOnDorvel: true });
  });

  it.each([
    ['not JSON', '{version'],
    ['not an object', '"0.1.79"'],
    ['an empty version', '{"version":""}'],
    ['a numeric version', '{"version":79}']
  ])('reads nothing from %s', (_, raw) => {
    storage.items.set(UPDATE_KEY, raw);
    expect(readStoredUpdate()).toBeUndefined();
  });

  it('keeps only text notes and reads seenOnDorvel as truthy', () => {
    storage.items.set(UPDATE_KEY, '{"version":"0.2.0","notes":["a",3,"b",null],"seenOnDorvel":1}');
    expect(readStoredUpdate()).toEqual({ version: '0.2.0', notes: ['a', 'b'], seenOnDorvel: true });
    storage.items.set(UPDATE_KEY, '{"version":"0.2.0","notes":"a"}');
    expect(readStoredUpdate()).toEqual({ version: '0.2.0', notes: [], seenOnDorvel: false });
  });

  it('keeps the seen mark for the same version and starts a new one unseen', () => {
    writeStoredUpdate({ version: '0.1.79', notes: [], seenOnDorvel: true });
    expect(receiveUpdateReady({ version: '0.1.79', notes: ['x', 2] })).toEqual({
      version: '0.1.79',
      notes: ['x', '2'],
      seenOnDorvel: true
    });
    expect(receiveUpdateReady({ version: '0.1.80' })?.seenOnDorvel).toBe(false);
    expect(JSON.parse(storage.items.get(UPDATE_KEY)!)).toEqual({ version: '0.1.80', notes: [], seenOnDorvel: false });
    expect(receiveUpdateReady({ version: '' })).toBeUndefined();
    expect(readStoredUpdate()?.version).toBe('0.1.80');
  });

  it('ignores storage that throws', () => {
    storage.broken = true;
    expect(readStoredUpdate()).toBeUndefined();
    expect(() => writeStoredUpdate({ version: '1', notes: [], seenOnDorvel: false })).not.toThrow();
  });

  it('restarts after a good install, waits for the next start when the relaunch fails', async () => {
    const s = fake({ update_install_now: () => null, app_relaunch: () => null });
    expect(await installUpdateNow()).toBe('restarting');
    expect(s.calls.map((c) => c.cmd)).toEqual(['update_install_now', 'app_relaunch']);
    s.restore();
    fake({ update_install_now: () => null, app_relaunch: () => { throw new Error('Couldn\'t check just now.'); } });
    const outcome = await installUpdateNow();
    expect(outcome).toBe('next-start');
    expect(installOutcomeText(outcome)).toBe('It installs the next time Tam Boa starts.');
  });

  it('stops at a refused install and shows what the install said', async () => {
    const s = fake({ update_install_now: () => { throw new Error("Couldn't check just now."); } });
    const outcome = await installUpdateNow();
    expect(outcome).toEqual({ error: "Couldn't check just now." });
    expect(s.calls.map((c) => c.cmd)).toEqual(['update_install_now']);
    expect(installOutcomeText(outcome)).toBe("Couldn't check just now.");
    expect(installOutcomeText({ error: '' })).toBe('Finish the open card first, then restart.');
    expect(installOutcomeText('restarting')).toBe('');
  });

  it('never fails to put the update off', async () => {
    const s = fake();
    await expect(updateLater()).resolves.toBeUndefined();
    expect(s.calls.map((c) => c.cmd)).toEqual(['update_later']);
  });
});

describe('alert settings', () => {
  it.each([
    [{ at: ['90', 60, 75, 90] }, { on: true, at: [75, 90] }],
    [{ on: false }, { on: false, at: [75, 90] }],
    [{ on: 0, at: [] }, { on: true, at: [] }],
    [{ at: [95, 50, '80', null, 'x'] }, { on: true, at: [50, 80, 95] }],
    ['junk', { on: true, at: [75, 90] }]
  ])('normalizeUsageWarn(%j)', (value, clean) => {
    expect(normalizeUsageWarn(value)).toEqual(clean);
  });

  it('completes a stored section', () => {
    expect(completeAlerts(undefined)).toEqual(defaultAlerts());
    expect(
      completeAlerts({ needsSound: 'bell', soundPack: 'minimal', volume: '140', startSound: 'yes', quietOn: true })
    ).toMatchObject({ needsSound: 'soft-knock', soundPack: 'minimal', volume: 100, startSound: false, quietOn: true });
    expect(completeAlerts({ needsSound: 'off', soundPack: 'loud', volume: 'loud' })).toMatchObject({
      needsSound: 'off',
      soundPack: 'soft',
      volume: 0
    });
    expect(completeAlerts({ volume: -5 }).volume).toBe(0);
    expect(completeGeneral({ language: 'pt-PT', checkUpdates: 0 })).toMatchObject({ language: 'pt-BR', checkUpdates: true });
    expect(completeGeneral({ language: 'tlh', checkUpdates: false })).toMatchObject({ language: 'system', checkUpdates: false });
    expect(defaultAlerts()).not.toBe(defaultAlerts());
    expect(defaultAlerts().usageWarn).not.toBe(defaultAlerts().usageWarn);
  });

  const at = (h: number, m: number) => h * 60 + m;
  const quiet = (quietStart: string, quietEnd: string) => ({ ...defaultAlerts(), quietOn: true, quietStart, quietEnd });

  it.each([
    ['23:00 in 23:00-08:00', quiet('23:00', '08:00'), at(23, 0), false, true],
    ['07:59 in 23:00-08:00', quiet('23:00', '08:00'), at(7, 59), false, true],
    ['08:00 in 23:00-08:00', quiet('23:00', '08:00'), at(8, 0), false, false],
    ['22:59 in 23:00-08:00', quiet('23:00', '08:00'), at(22, 59), false, false],
    ['noon in 09:00-09:00', quiet('09:00', '09:00'), at(12, 0), false, false],
    ['09:00 in 09:00-09:00', quiet('09:00', '09:00'), at(9, 0), false, false],
    ['10:30 in 9:00-17:00', quiet(' 9:00 ', '17:00'), at(10, 30), false, true],
    ['17:00 in 9:00-17:00', quiet('9:00', '17:00'), at(17, 0), false, false],
    ['23:30 with an unreadable start 25:00', quiet('25:00', '08:00'), at(23, 30), false, true],
    ['22:30 with an unreadable start 25:00', quiet('25:00', '08:00'), at(22, 30), false, false],
    ['08:30 with an unreadable end 8:60', quiet('23:00', '8:60'), at(8, 30), false, false],
    ['07:30 with an unreadable end 7h', quiet('23:00', '7h'), at(7, 30), false, true],
    ['quiet hours off at 23:30', { ...quiet('23:00', '08:00'), quietOn: false }, at(23, 30), false, false],
    ['volume 0 with quiet hours off', { ...defaultAlerts(), volume: 0 }, at(12, 0), false, true],
    ['volume below 0', { ...defaultAlerts(), volume: -1 }, at(12, 0), false, true],
    ['sharing with muteShare on', defaultAlerts(), at(12, 0), true, true],
    ['sharing with muteShare off', { ...defaultAlerts(), muteShare: false }, at(12, 0), true, false]
  ])('%s', (_, alerts, minute, sharing, silent) => {
    expect(isSilentNow(alerts, minute, sharing)).toBe(silent);
  });
});
