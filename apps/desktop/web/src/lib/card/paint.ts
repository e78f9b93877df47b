// Paints the card as a PNG at twice the format's nominal size on an
// off-screen canvas; coordinates below are nominal units.
import { speciesArt, isSpecies } from '$lib/catalog/pet-kinds';
import { LOOKS, SITE_NAME, formatOf, wrapWords, type FormatId, type LookId, type Stat } from './card';

export interface PaintInput {
  format: FormatId;
  look: LookId;
  pet: string;
  periodLabel: string;
  badge: string;
  line1: string;
  line2: string;
  novelsLine: string;
  stats: Stat[];
}

const DISPLAY = '"Bricolage Grotesque", Geist, sans-serif';
const BODY = 'Geist, sans-serif';

function loadPortrait(pet: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const art = isSpecies(pet) ? speciesArt[pet] : '';
    if (!art) return reject(new Error('pet image'));
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('pet image'));
    image.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(art);
  });
}

function roundRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number): void {
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

export async function paintCard(input: PaintInput): Promise<string> {
  const format = formatOf(input.format);
  const W = format.width;
  const H = format.height;
  const embed = input.format === 'embed';
  const story = input.format === 'story';
  const look = LOOKS[input.look] ?? LOOKS.night;
  const canvas = document.createElement('canvas');
  canvas.width = W * 2;
  canvas.height = H * 2;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('canvas');
  ctx.scale(2, 2);
  ctx.textBaseline = 'top';

  let bg: CanvasGradient;
  if (input.look === 'amber') {
    bg = ctx.createLinearGradient(0, 0, W, H);
    bg.addColorStop(0, '#FFC766');
    bg.addColorStop(1, '#FFA62E');
  } else if (input.look === 'light') {
    bg = ctx.createLinearGradient(0, 0, 0, H);
    bg.addColorStop(0, '#FFFBF4');
    bg.addColorStop(1, '#F4EBDA');
  } else {
    bg = ctx.createRadialGradient(W / 2, 0, 20, W / 2, 0, H);
    bg.addColorStop(0, '#3A2608');
    bg.addColorStop(0.48, '#140E07');
    bg.addColorStop(1, '#0B0B0B');
  }
  ctx.fillStyle = bg;
  ctx.fillRect(0, 0, W, H);

  const T = embed ? 22 : input.format === 'x' ? 34 : 48;
  ctx.fillStyle = look.fg;
  ctx.font = `800 ${T}px ${DISPLAY}`;
  ctx.textAlign = 'left';
  ctx.fillText('tam boa', 48, 40);

  ctx.fillStyle = look.chipFg;
  ctx.font = `600 ${Math.max(16, T * 0.45)}px ${BODY}`;
  ctx.textAlign = 'right';
  ctx.fillText(input.periodLabel, W - 48, 48);
  ctx.textAlign = 'left';

  const S = embed ? 110 : input.format === 'x' ? 220 : input.format === 'post' ? 280 : 460;
  const X = story ? (W - S) / 2 : 48;
  const Y = story ? 140 : 120;
  const portrait = await loadPortrait(input.pet);
  ctx.save();
  ctx.beginPath();
  ctx.arc(X + S / 2, Y + S / 2, S / 2, 0, Math.PI * 2);
  ctx.clip();
  ctx.drawImage(portrait, X, Y, S, S);
  ctx.restore();

  if (input.badge) {
    ctx.font = `700 ${embed ? 12 : 18}px ${BODY}`;
    const width = ctx.measureText(input.badge).width + 28;
    const left = X + S / 2 - width / 2;
    const top = Y + S - 28;
    ctx.fillStyle = look.badgeBg;
    roundRect(ctx, left, top, width, 28, 14);
    ctx.fill();
    ctx.fillStyle = look.badgeFg;
    ctx.fillText(input.badge, left + 14, top + 6);
  }

  const L = story ? 72 : X + S + 36;
  let y = story ? Y + S + 36 : 130;
  const limit = story ? W - 144 : W - L - 48;
  ctx.fillStyle = look.fg;
  ctx.font = `800 ${embed ? 18 : input.format === 'x' ? 28 : 40}px ${DISPLAY}`;
  for (const line of wrapWords(input.line1, limit, (s) => ctx.measureText(s).width)) {
    ctx.fillText(line, L, y);
    y += embed ? 22 : 46;
  }
  if (!embed) {
    ctx.fillStyle = look.sub;
    ctx.font = `22px ${BODY}`;
    for (const line of wrapWords(input.line2, limit, (s) => ctx.measureText(s).width)) {
      ctx.fillText(line, L, y);
      y += 28;
    }
    if (input.novelsLine) {
      y += 8;
      ctx.fillStyle = look.chipFg;
      ctx.fillText(input.novelsLine, L, y);
      y += 32;
    }
  }

  const stats = input.stats.slice(0, embed ? 3 : 4);
  const top = story ? Math.max(y + 24, H - 420) : embed ? H - 70 : H - 160;
  const count = Math.max(1, stats.length);
  const boxW = (W - 96 - 16 * (count - 1)) / count;
  stats.forEach((stat, i) => {
    const left = 48 + i * (boxW + 16);
    if (!embed) {
      roundRect(ctx, left, top, boxW, input.format === 'x' ? 72 : 110, 18);
      ctx.fillStyle = look.panel;
      ctx.fill();
      ctx.strokeStyle = look.line;
      ctx.lineWidth = 1;
      ctx.stroke();
    }
    ctx.fillStyle = look.fg;
    ctx.font = `700 ${embed ? 18 : 28}px ${BODY}`;
    ctx.fillText(stat.value, left + 12, top + 14);
    ctx.fillStyle = look.sub;
    ctx.font = `${embed ? 12 : 16}px ${BODY}`;
    ctx.fillText(stat.label, left + 12, top + (embed ? 36 : 52));
  });

  ctx.fillStyle = look.fg;
  ctx.font = `600 ${embed ? 14 : 20}px ${BODY}`;
  ctx.textAlign = 'right';
  ctx.fillText(SITE_NAME, W - 48, H - 40);
  return canvas.toDataURL('image/png');
}
