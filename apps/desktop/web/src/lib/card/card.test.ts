import { describe, expect, it } from 'vitest';
import {
  POST_PREFIX,
  SITE_ADDRESS,
  agentsBlock,
  badgeText,
  formatAgentTime,
  formatTokens,
  novelsLine,
  periodLabel,
  postAddress,
  primaryLabel,
  statsList,
  wrapWords
} from './card';
import { CardRoom } from './card-room.svelte';

const numbers = (over: Record<string, unknown> = {}) => ({
  tokens: null, agentHours: 0, requests: 0, streakDays: 0, agentShare: [], novels: null, ...over
});

describe('the card figures as text', () => {
  it('writes token counts cut to one decimal', () => {
    const cases: [unknown, string][] = [
      [12345, '12.3K'], [1999999, '1.9M'], [null, '—'], [NaN, '—'], [10000, '10K'], [9999, '9999'],
      [2500000000, '2.5B'], [1000000, '1M'], [0, '0']
    ];
    expect(cases.map(([t]) => formatTokens(t))).toEqual(cases.map(([, s]) => s));
  });

  it('writes agent time in hours and minutes', () => {
    const cases: [unknown, string][] = [[0.1, '6m'], [2.25, '2h 15m'], [3, '3h'], [0, '0h'], [-1, '0h'], [Infinity, '0h']];
    expect(cases.map(([h]) => formatAgentTime(h))).toEqual(cases.map(([, s]) => s));
  });

  it('lists tokens first, or novels last when tokens are off', () => {
    const n = numbers({ tokens: 12345, agentHours: 2.25, requests: 1234, streakDays: 1, novels: 12 });
    expect(statsList(n, true)).toEqual([
      { value: '12.3K', label: 'tokens' }, { value: '2h 15m', label: 'agent time' },
      { value: '1,234', label: 'requests answered' }, { value: '1 day', label: 'streak' }
    ]);
    expect(statsList(n, false).map((s) => s.value)).toEqual(['2h 15m', '1,234', '1 day', '≈ 12']);
    expect(statsList(numbers({ streakDays: 3 }), false).map((s) => s.value)).toEqual(['0h', '0', '3 days']);
  });

  it('tells the novels only with tokens shown', () => {
    expect(novelsLine(numbers({ novels: 4 }), true, 'caw')).toBe('≈ 4 novels of text, read to a sleepy crow');
    expect(novelsLine(numbers({ novels: 4 }), false, 'caw')).toBe('');
    expect(novelsLine(numbers(), true, 'caw')).toBe('');
  });

  it('names badges and agents from their tables', () => {
    expect([badgeText('lap-cat'), badgeText('pack-leader'), badgeText('other'), badgeText(null)]).toEqual([
      'LAP CAT', 'PACK LEADER', '', ''
    ]);
    expect(agentsBlock([{ agent: 'copilot', percent: 60 }, { agent: 'robot', percent: 40 }])).toEqual([
      { key: 'copilot', name: 'GitHub Copilot', colour: '#E6E6E6', logo: 'github-copilot', percent: 60 },
      { key: 'robot', name: 'robot', colour: '#AFADA8', logo: null, percent: 40 }
    ]);
  });

  it('labels the period from the local day', () => {
    const at = (iso: string) => Date.parse(iso) / 1000;
    expect(periodLabel('week', at('2025-03-03T10:00:00Z'), 0, 'en')).toBe('Mar 3');
    expect(periodLabel('week', at('2025-03-09T10:00:00Z'), 0, 'en')).toBe('Mar 3 – 9');
    expect(periodLabel('week', at('2025-04-06T10:00:00Z'), 0, 'en')).toBe('Mar 31 – Apr 6');
    // 23:30 UTC on Sunday is already Monday at UTC+1.
    expect(periodLabel('week', at('2025-03-09T23:30:00Z'), 3600, 'en')).toBe('Mar 10');
    expect(periodLabel('month', at('2025-03-09T10:00:00Z'), 0, 'en')).toBe('March');
    expect(periodLabel('all', at('2025-03-09T10:00:00Z'), 0, 'en')).toBe('All time');
  });

  it('builds the post address from the lines and the site', () => {
    expect(postAddress('A', '')).toBe(`${POST_PREFIX}text=A%0A${encodeURIComponent(SITE_ADDRESS)}`);
    expect(postAddress(' A b ', ' c@d ')).toBe(`${POST_PREFIX}text=A%20b%0Ac%40d%0Ahttps%3A%2F%2Ftamboa.app`);
    expect(POST_PREFIX).toBe('https://x.com/intent/tweet?');
  });

  it('wraps greedily into at most four lines', () => {
    const width = (s: string) => s.length;
    expect(wrapWords('aa bb cc', 5, width)).toEqual(['aa bb', 'cc']);
    expect(wrapWords('averyveryverylongword b', 5, width)).toEqual(['averyveryverylongword', 'b']);
    expect(wrapWords('a b c d e f g h i j', 1, width)).toEqual(['a', 'b', 'c', 'd']);
    expect(wrapWords('  ', 5, width)).toEqual([]);
  });

  it('names the primary button by format', () => {
    expect(['story', 'post', 'x', 'embed'].map((f) => primaryLabel(f as never))).toEqual([
      'Save for Instagram', 'Save for Instagram', 'Download PNG', 'Copy embed code'
    ]);
  });
});

describe('the card page state', () => {
  function room(answers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
    const calls: [string, Record<string, unknown>][] = [];
    const painted: string[] = [];
    const clipboard: Blob[] = [];
    const r = new CardRoom({
      invoke: (async (cmd: string, args: Record<string, unknown> = {}) => {
        calls.push([cmd, args]);
        const answer = answers[cmd];
        return answer ? answer(args) : null;
      }) as never,
      paint: async (input) => {
        painted.push(input.format);
        return 'data:image/png;base64,iVBORw0KGgo=';
      },
      writeClipboard: async (blob) => void clipboard.push(blob),
      now: () => Date.parse('2025-03-05T12:00:00Z') / 1000
    });
    return { r, calls, painted, clipboard };
  }

  it('opens with the pet of pet_screen and loads the figures once', async () => {
    const { r, calls } = room({ pet_screen: () => ({ species: 'noir' }), card_numbers: () => ({ numbers: numbers({ requests: 3 }) }) });
    await r.start();
    expect(r.pet).toBe('noir');
    expect(calls.map(([c]) => c)).toEqual(['pet_screen', 'card_numbers']);
    expect(calls[1][1]).toMatchObject({ period: 'week', pet: 'noir', look: 'night', lang: 'en' });
    expect(typeof calls[1][1].offsetSecs).toBe('number');
    expect(r.numbers.numbers.requests).toBe(3);
  });

  it('keeps Clay for another species or a failure', async () => {
    const hop = room({ pet_screen: () => ({ species: 'hop' }), card_numbers: () => ({ numbers: numbers() }) });
    await hop.r.start();
    expect(hop.r.pet).toBe('clay');
    const failing = room({ pet_screen: () => { throw new Error('x'); }, card_numbers: () => ({ numbers: numbers() }) });
    await failing.r.start();
    expect(failing.r.pet).toBe('clay');
  });

  it('reloads for the period and the look, not for the format', async () => {
    const { r, calls } = room({ card_numbers: () => ({ numbers: numbers() }) });
    r.chooseFormat('x');
    r.choosePeriod('month');
    r.chooseLook('amber');
    await Promise.resolve();
    expect(calls.map(([c, a]) => [c, a.period, a.look])).toEqual([
      ['card_numbers', 'month', 'night'],
      ['card_numbers', 'month', 'amber']
    ]);
  });

  it('keeps the old figures and shows the refusal when a load fails', async () => {
    let fail = false;
    const { r } = room({
      card_numbers: () => {
        if (fail) throw new Error('That period isn\'t available.');
        return { numbers: numbers({ requests: 7 }) };
      }
    });
    await r.load();
    fail = true;
    await r.load();
    expect(r.numbers.numbers.requests).toBe(7);
    expect(r.note).toBe("That period isn't available.");
  });

  it('saves the painted PNG and shows the saved path', async () => {
    const { r, calls, painted } = room({ save_card_png: () => '/home/me/.config/TamBoa/cards/tam-boa-story.png' });
    await r.primary();
    expect(painted).toEqual(['story']);
    expect(calls).toEqual([['save_card_png', { format: 'story', pngBase64: 'data:image/png;base64,iVBORw0KGgo=' }]]);
    expect(r.note).toBe('Saved to the cards folder. /home/me/.config/TamBoa/cards/tam-boa-story.png');
    expect(r.busy).toBe(false);
  });

  it('on the embed format only says there is no embed code', async () => {
    const { r, calls, painted } = room();
    r.chooseFormat('embed');
    await r.primary();
    expect([calls, painted, r.note]).toEqual([[], [], 'The card is not published, so there is no embed code.']);
  });

  it('copies the image as PNG, or says why not', async () => {
    const { r, clipboard } = room();
    await r.copyImage();
    expect(clipboard.map((b) => b.type)).toEqual(['image/png']);
    expect(r.note).toBe('Copied the image.');
    const refusing = new CardRoom({
      paint: async () => 'data:image/png;base64,iVBORw0KGgo=',
      writeClipboard: async () => { throw new Error('Write permission denied.'); }
    });
    await refusing.copyImage();
    expect(refusing.note).toBe('Write permission denied.');
    const silent = new CardRoom({
      paint: async () => 'data:image/png;base64,iVBORw0KGgo=',
      writeClipboard: async () => { throw new Error(''); }
    });
    await silent.copyImage();
    expect(silent.note).toBe('Could not copy the image.');
  });

  it('posts the lines on X through open_card_post', async () => {
    const { r, calls } = room({ card_numbers: () => ({ numbers: numbers(), line1: 'A', line2: '' }) });
    await r.load();
    await r.postOnX();
    expect(calls[1]).toEqual(['open_card_post', { url: 'https://x.com/intent/tweet?text=A%0Ahttps%3A%2F%2Ftamboa.app' }]);
  });
});
