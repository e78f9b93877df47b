// How large the Dorvel surface is for each view, what the page asks the
// native side for as window bounds, which parts of the window take the
// pointer, and which animation path a change of view takes.
import type { SessionState } from './session-view';
import { STATES } from './session-view';

export type View = 'compact' | 'expanded' | 'alert' | 'question' | 'plan';
export type Style = 'attached' | 'floating' | 'desk';
export type Cover = 'show' | 'line';
export type DeskSize = 'small' | 'medium' | 'large';

/** Attached and floating windows are never narrower than this. */
export const MIN_WINDOW_WIDTH = 680;
/** A window taller than this gets room below the surface for its shadow. */
export const TALL_WINDOW = 60;
export const SHADOW_ROOM = 32;
export const MENU_EXTRA_HEIGHT = 220;
export const MENU_MIN_WIDTH = 280;
export const TOOLTIP_EXTRA = 36;
export const COMPACT_HEIGHT = 40;
/** The reveal's bounds request, before anything is measured. */
export const REVEAL_OUTER = { width: 328, height: 40 } as const;

export const DESK_WINDOWS: Readonly<Record<DeskSize, { width: number; height: number }>> = {
  small: { width: 300, height: 118 },
  medium: { width: 320, height: 138 },
  large: { width: 340, height: 162 }
};
export const DESK_PET_SIZES: Readonly<Record<DeskSize, number>> = { small: 58, medium: 72, large: 96 };

/** Room the compact avatars take on the right. */
export function avatarRoom(n: number): number {
  return n <= 0 ? 0 : 32 + (n - 1) * 19;
}

export interface CompactWidthInputs {
  /** Measured width of the status text. */
  textWidth: number;
  sessions: number;
  summary: boolean;
  usageWarning: boolean;
  state: SessionState | undefined;
  hasCue: boolean;
  avatars: number;
  style: Style;
  wide: boolean;
  petHidden: boolean;
}

/** The compact surface width. */
export function compactWidth(x: CompactWidthInputs): number {
  const notable = !!x.state && STATES[x.state].notable && !x.usageWarning && !x.summary;
  const jump = x.hasCue ? 128 : 58;
  const content = x.textWidth + (notable ? jump + 10 : 26);
  const room = avatarRoom(x.avatars);
  const group = x.state ? STATES[x.state].group : 'idle';
  let width: number;
  if (x.sessions > 0 && !x.summary && !x.usageWarning && group !== 'idle') {
    width = Math.min(520, 380 + room + (notable ? jump : 0));
  } else if (x.sessions > 0 && notable) {
    width = Math.min(520, Math.max(250, 88 + content) + room);
  } else {
    width = Math.min(460, Math.max(300, 88 + content) + room);
  }
  if (x.style === 'attached' && x.wide) width += 72;
  if (x.petHidden) width -= 30;
  return width;
}

/** The question view's height for n options, with several questions or one. */
export function questionHeight(options: number, several: boolean): number {
  const k = options <= 0 ? 0 : 36 * options + 6 * (options - 1);
  const q = Math.min(420, Math.max(222, 148 + k));
  // Several questions add the steps and the foot, and the field each has.
  return several ? Math.min(420, q + 76) : q;
}

export function alertHeight(measured: number): number {
  return Math.min(420, Math.max(170, measured));
}

export interface ExpandedInputs {
  style: Style;
  sessions: number;
  updateShown: boolean;
  notes: number;
  /** The measured list height; 0 before it is measured. */
  natural: number;
}

export function expandedHeight(x: ExpandedInputs): number {
  const height = x.natural > 0 ? x.natural : expandedEstimate(x);
  return Math.min(560, height);
}

export function expandedEstimate(x: ExpandedInputs): number {
  const rows = x.updateShown && x.sessions === 0 ? 0 : Math.max(1, x.sessions);
  const u = x.updateShown ? 66 + 19 * Math.min(3, x.notes) : 0;
  return x.style === 'desk' ? 64 + rows * 70 + 104 + u : 60 + rows * 66 + 16 + u;
}

export interface Geometry {
  w: number;
  h: number;
  r: number;
  outerW: number;
  outerH: number;
}

export interface GeometryInputs {
  view: View;
  style: Style;
  compactW: number;
  expandedH: number;
  alertH: number;
  questionH: number;
  cover: Cover;
  deskSize: DeskSize;
}

/** The surface and the outer window size for a view. */
export function geometry(x: GeometryInputs): Geometry {
  let g: Geometry;
  switch (x.view) {
    case 'compact':
      g = { w: x.compactW, h: COMPACT_HEIGHT, r: 20, outerW: x.compactW + 28, outerH: COMPACT_HEIGHT };
      break;
    case 'expanded':
      g =
        x.style === 'desk'
          ? { w: 400, h: x.expandedH, r: 24, outerW: 400, outerH: x.expandedH }
          : { w: 620, h: x.expandedH, r: 30, outerW: 648, outerH: x.expandedH };
      break;
    case 'alert':
      g = { w: 480, h: x.alertH, r: 32, outerW: 508, outerH: x.alertH };
      break;
    case 'question':
      g = { w: 480, h: x.questionH, r: 32, outerW: 508, outerH: x.questionH };
      break;
    case 'plan':
      g = { w: 480, h: 248, r: 32, outerW: 508, outerH: 248 };
      break;
  }
  if (deskPanelOpen(x.style, x.view, x.cover)) {
    g = { ...g, r: Math.min(24, g.r), outerH: g.outerH + DESK_PET_SIZES[x.deskSize] + 14 };
  }
  return g;
}

export function deskPanelOpen(style: Style, view: View, cover: Cover): boolean {
  return style === 'desk' && view !== 'compact' && cover !== 'line';
}

export interface BoundsContext {
  style: Style;
  shownView: View;
  menuOpen: boolean;
  deskSize: DeskSize;
}

export interface BoundsRequest {
  args: { width: number; height: number; floating: boolean };
  /** The visible surface rectangle; null in the desk style. */
  visible: { w: number; h: number } | null;
}

/** What `set_dorvel_bounds` is sent for a size w by h. */
export function boundsRequest(w: number, h: number, floating: boolean, desk: boolean, ctx: BoundsContext): BoundsRequest {
  let width = w;
  let height = h;
  let deskFlag = desk;
  const deskWindow = DESK_WINDOWS[ctx.deskSize];
  if (ctx.style === 'desk' && ctx.shownView === 'compact' && ctx.menuOpen) {
    width = Math.max(MENU_MIN_WIDTH, deskWindow.width);
    height = deskWindow.height + MENU_EXTRA_HEIGHT;
    deskFlag = false;
  } else if (deskFlag && !ctx.menuOpen) {
    width = deskWindow.width;
    height = deskWindow.height;
  }
  if (deskFlag || ctx.style === 'desk') return { args: { width, height, floating }, visible: null };
  return {
    args: { width: Math.max(MIN_WINDOW_WIDTH, width), height: height > TALL_WINDOW ? height + SHADOW_ROOM : height, floating },
    visible: { w: width, h: height }
  };
}

/** The size to place for the shown view: the desk window for the desk
 *  pet alone, else the outer size. */
export function placedSize(g: Geometry, ctx: BoundsContext): { w: number; h: number; desk: boolean } {
  if (ctx.style === 'desk' && ctx.shownView === 'compact' && !ctx.menuOpen) {
    const d = DESK_WINDOWS[ctx.deskSize];
    return { w: d.width, h: d.height, desk: true };
  }
  return { w: g.outerW, h: g.outerH, desk: false };
}

/** The size placed while the menu is open. */
export function menuSize(g: Geometry): { w: number; h: number } {
  return { w: Math.max(g.outerW, MENU_MIN_WIDTH), h: g.outerH + MENU_EXTRA_HEIGHT };
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface HitInputs {
  style: Style;
  paintedView: View;
  menuOpen: boolean;
  cover: Cover;
  visible: { w: number; h: number } | null;
  deskPanel: boolean;
  /** Boxes of the desk bubble, lights and pet, in window coordinates. */
  deskParts: Rect[];
  /** The surface and the desk pet below it, for the open desk panel. */
  deskPanelParts: Rect[];
}

const DESK_GROW = 4;

function grown(r: Rect): Rect {
  return { x: r.x - DESK_GROW, y: r.y - DESK_GROW, w: r.w + 2 * DESK_GROW, h: r.h + 2 * DESK_GROW };
}

/** The parts of the window that take the pointer; empty means all of it. */
export function hitRects(x: HitInputs): Rect[] {
  if (x.menuOpen) return [];
  if (x.style === 'desk' && x.paintedView === 'compact') return x.deskParts.map(grown);
  if (x.deskPanel) return x.deskPanelParts.map(grown);
  if (x.style !== 'desk' && x.visible && x.cover !== 'line') {
    const w = Math.min(x.visible.w, MIN_WINDOW_WIDTH);
    return [{ x: Math.floor((MIN_WINDOW_WIDTH - w) / 2), y: 0, w: Math.ceil(w), h: Math.ceil(x.visible.h) }];
  }
  return [];
}

/** The ears beside an attached surface's square top corners. */
export const EAR = 14;
/** How far below the window's top a floating surface sits. */
export const FLOAT_TOP = 6;

/** What the surface paints, as whole-pixel rows joined into rectangles, in
 *  window coordinates. Without a compositor the native side cuts the window
 *  to it, so nothing left unpainted shows black: the surface with its
 *  rounded corners cut, and in the attached style its square top with the
 *  ears beside it. A pixel is kept only when the paint covers it at least
 *  half. The desk style paints no such surface: nothing. */
export function paintedOutline(style: Style, surface: { w: number; h: number; r: number }): Rect[] {
  if (style === 'desk' || !(surface.w > 0) || !(surface.h > 0)) return [];
  const attached = style === 'attached';
  const w = Math.min(surface.w, MIN_WINDOW_WIDTH);
  const x0 = (MIN_WINDOW_WIDTH - w) / 2;
  const top = attached ? 0 : FLOAT_TOP;
  const h = Math.round(surface.h);
  const r = Math.max(0, Math.min(surface.r, w / 2, h / 2));
  const arc = (radius: number, off: number) => radius - Math.sqrt(Math.max(0, radius * radius - off * off));
  const out: Rect[] = [];
  for (let y = 0; y < h; y++) {
    const c = y + 0.5;
    let left: number;
    let right: number;
    if (attached && c < EAR) {
      const reach = EAR - arc(EAR, EAR - c);
      left = x0 - (EAR - reach);
      right = x0 + w + (EAR - reach);
    } else {
      let inset = 0;
      if (c > h - r) inset = arc(r, c - (h - r));
      else if (!attached && c < r) inset = arc(r, r - c);
      left = x0 + inset;
      right = x0 + w - inset;
    }
    const l = Math.ceil(left);
    const rr = Math.floor(right);
    if (rr <= l) continue;
    const last = out[out.length - 1];
    if (last && last.x === l && last.w === rr - l && last.y + last.h === top + y) last.h += 1;
    else out.push({ x: l, y: top + y, w: rr - l, h: 1 });
  }
  return out;
}

export type TransitionPath = 'close' | 'grow' | 'open' | 'cross' | 'same';

export interface PathInputs {
  style: Style;
  fromView: View;
  toView: View;
  from: { w: number; h: number };
  to: { w: number; h: number };
  cardChanged: boolean;
}

/** Which animation a change of view takes. */
export function transitionPath(x: PathInputs): TransitionPath {
  if (x.toView !== x.fromView && x.toView === 'compact' && x.style !== 'desk') return 'close';
  if (x.to.w > x.from.w || x.to.h > x.from.h) return 'grow';
  if (x.toView !== x.fromView) return 'open';
  if (x.cardChanged) return 'cross';
  return 'same';
}

/** Whether the page's open flag is on. */
export function openFlag(shownView: View, cover: Cover): boolean {
  return shownView !== 'compact' && cover !== 'line';
}
