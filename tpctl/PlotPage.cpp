// plot's page: HTML, style and script in one file that needs nothing else (no network, no font,
// no library), so that it opens from a mail or a bug tracker offline. The script draws the lanes
// on a canvas, which stays quick with 100000 events, and after its first drawing says on <body>
// what it drew (data-touch-count and the others, data-ready="1"), and any error (data-errors),
// for the browser test.
#include <string>

#include "Plot.h"

namespace tpctl {

namespace {

// The page is cut into three constants at the two places where text is inserted: this one ends
// inside the open title element, where the title goes. They are raw strings, so a backslash in the
// script reaches the browser as written: '\n' stays two characters for JavaScript to read. The
// text may hold quotes and line breaks freely, but not a closing parenthesis followed by PAGE and
// a double quote, which would end the constant early.
constexpr char kHead[] = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)PAGE";

// Starts by closing the title and ends inside the open plot-data element, so the JSON must follow
// at once. The script finds elements by the ids head, reset, range, legend, plot, tip and
// plot-data, so a rename has to be made in both constants. The tooltip is placed in coordinates
// measured from the canvas, which works because the canvas sits in the top left corner of the
// positioned wrap element. With pointer-events: none the tooltip cannot take the pointer from the
// canvas, and touch-action: none keeps the browser from scrolling during a drag.
constexpr char kStyle[] = R"PAGE(</title>
<style>
html, body { margin: 0; padding: 0; background: #fff; color: #222;
  font: 13px/1.4 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
header { padding: 8px 12px 4px; border-bottom: 1px solid #ddd; }
header h1 { font-size: 15px; margin: 0 0 4px; }
.capture { margin: 2px 0; }
.capture b { font-weight: 600; }
.meta { color: #555; font-family: ui-monospace, Menlo, Consolas, monospace; font-size: 12px;
  white-space: pre-wrap; word-break: break-all; }
.verdict { margin: 4px 0; font-family: ui-monospace, Menlo, Consolas, monospace; font-size: 12px;
  white-space: pre-wrap; }
.verdict.differ { color: #a00; }
.verdict.match { color: #070; }
#bar { display: flex; gap: 12px; align-items: center; padding: 6px 12px; }
#bar button { font: inherit; padding: 2px 10px; }
#range { color: #555; font-family: ui-monospace, Menlo, Consolas, monospace; font-size: 12px; }
#legend span { display: inline-block; margin-right: 10px; }
#legend i { display: inline-block; width: 10px; height: 10px; margin-right: 4px;
  vertical-align: -1px; }
#wrap { position: relative; padding: 0 0 12px; }
canvas { display: block; cursor: crosshair; touch-action: none; }
canvas.dragging { cursor: grabbing; }
#tip { position: absolute; pointer-events: none; display: none; max-width: 70vw;
  background: rgba(20, 20, 30, 0.92); color: #fff; padding: 4px 7px; border-radius: 3px;
  font-family: ui-monospace, Menlo, Consolas, monospace; font-size: 12px; white-space: pre-wrap;
  word-break: break-all; z-index: 2; }
</style>
<script>
// Before anything else, so that an error of the page's own script is seen too.
(function () {
  var errors = [];
  function note(text) {
    errors.push(String(text));
    if (document.body) document.body.setAttribute('data-errors', errors.join(' | '));
  }
  window.plotErrors = errors;
  window.addEventListener('error', function (e) {
    note(e.message || 'error');
  });
  window.addEventListener('unhandledrejection', function (e) {
    note('unhandled rejection: ' + (e.reason && e.reason.message || e.reason));
  });
})();
</script>
</head>
<body data-ready="0" data-errors="">
<header id="head"></header>
<div id="bar">
  <button id="reset" type="button" title="show the whole time axis">Reset zoom</button>
  <span id="range"></span>
  <span id="legend"></span>
  <span style="color:#777">wheel: zoom &middot; drag: pan &middot; hover: the event's line</span>
</div>
<div id="wrap"><canvas id="plot"></canvas><div id="tip"></div></div>
<script type="application/json" id="plot-data">)PAGE";

// The visible time window v0 to v1, in microseconds, is the state the drawing shares: xOf and tOf
// convert with it, and zoom, pan and reset change it and then call redraw, which merges several
// requests into one animation frame. A canvas area 1146 pixels wide leaves 1146 - 132 - 14 = 1000
// for the plot. Events from 0 to 10 s get 2% on each side, so the window starts as -0.2 to 10.2 s;
// the axis then wants 11 ticks, needs at least 0.95 s between them and picks 1 s. Lanes are sorted
// before their tops are set, since hovering finds a lane by its top and height.
constexpr char kScript[] = R"PAGE(</script>
<script>
(function () {
  'use strict';
  var body = document.body;
  if (window.plotErrors.length) body.setAttribute('data-errors', window.plotErrors.join(' | '));
  var data = JSON.parse(document.getElementById('plot-data').textContent);
  var captures = data.captures;
  var two = captures.length === 2;

  var GUTTER = 132, RIGHT = 14, AXIS = 26, GAP = 8;
  var DIFF_COLORS = { missing: '#d62728', extra: '#1f77b4', changed: '#ff7f0e', drift: '#9467bd' };
  var PEN_NAMES = ['pen main', 'pen sub', 'pen unknown'];
  var PEN_COLORS = ['#2a7ab0', '#2ca02c', '#8c564b'];

  function text(tag, cls, content) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (content !== undefined) e.textContent = content;
    return e;
  }

  function micros(us) {
    var s = Math.floor(us / 1e6), f = String(us - s * 1e6);
    return s + '.' + '000000'.slice(f.length) + f;
  }

  // The header: each capture's name, build and chip (from its header lines), and compare's
  // verdict for two.
  var head = document.getElementById('head');
  head.appendChild(text('h1', '', 'tpctl plot'));
  captures.forEach(function (c, i) {
    var div = text('div', 'capture');
    div.appendChild(text('b', '', (two ? (i === 0 ? 'A: ' : 'B: ') : '') + c.name));
    div.appendChild(document.createTextNode('  ' + c.counts.touch + ' touch, ' +
        c.counts.penMain + ' pen main, ' + c.counts.penSub + ' pen sub, ' +
        c.counts.penUnknown + ' pen unknown, ' + c.counts.grip + ' grip'));
    head.appendChild(div);
    var meta = '# Build: ' + (c.build === null ? '(not in the header)' : c.build) + '\n' +
        '# Chip: ' + (c.chip === null ? '(not in the header)' : c.chip);
    var first = c.header.length ? c.header[0] : '';
    if (first) meta = '# ' + first + '\n' + meta;
    var m = text('div', 'meta', meta);
    m.title = c.header.map(function (l) { return '# ' + l; }).join('\n');
    head.appendChild(m);
  });
  if (data.verdict !== null) {
    head.appendChild(text('div', 'verdict ' + (data.differences.length ? 'differ' : 'match'),
        data.verdict));
  }
  var legend = document.getElementById('legend');
  if (two) {
    Object.keys(DIFF_COLORS).forEach(function (k) {
      var s = text('span', '', k);
      var sw = text('i');
      sw.style.background = DIFF_COLORS[k];
      s.insertBefore(sw, s.firstChild);
      legend.appendChild(s);
    });
  }

  // The lanes, each with its events in time order as typed arrays.
  var lanes = [];
  var gripMax = 1;
  var tMin = Infinity, tMax = -Infinity;
  function span(t) {
    if (t.length) {
      tMin = Math.min(tMin, t[0]);
      tMax = Math.max(tMax, t[t.length - 1]);
    }
  }
  captures.forEach(function (c, ci) {
    var prefix = two ? (ci === 0 ? 'A ' : 'B ') : '';
    var t = Float64Array.from(c.touch.t);
    var codes = Array.from(new Set(c.touch.code)).sort(function (a, b) { return a - b; });
    var row = new Map();
    codes.forEach(function (code, i) { row.set(code, i); });
    lanes.push({ kind: 'touch', cap: ci, name: prefix + 'touch', t: t, codes: codes, row: row,
                 h: Math.max(40, Math.min(codes.length, 8) * 12 + 8), count: t.length });
    span(t);
    for (var ch = 0; ch < 3; ++ch) {
      var idx = [];
      for (var i = 0; i < c.pen.t.length; ++i) if (c.pen.channel[i] === ch) idx.push(i);
      // "pen unknown": a recording's pen events, whose channel the client is not told.
      if (ch === 2 && idx.length === 0) continue;
      var pt = new Float64Array(idx.length), pv = new Float64Array(idx.length);
      var lo = 0, hi = 0;
      idx.forEach(function (k, j) {
        pt[j] = c.pen.t[k];
        pv[j] = c.pen.value[k];
        lo = Math.min(lo, pv[j]);
        hi = Math.max(hi, pv[j]);
      });
      if (hi === lo) hi = lo + 1;
      lanes.push({ kind: 'pen', cap: ci, channel: ch, name: prefix + PEN_NAMES[ch], t: pt, v: pv,
                   idx: idx, lo: lo, hi: hi, h: idx.length ? 64 : 30, count: idx.length });
      span(pt);
    }
    var gt = Float64Array.from(c.grip.t);
    var frames = Int32Array.from(c.grip.frames);
    for (var g = 0; g < frames.length; ++g) gripMax = Math.max(gripMax, Math.abs(frames[g]));
    lanes.push({ kind: 'grip', cap: ci, name: prefix + 'grip', t: gt, frames: frames, h: 106,
                 count: gt.length });
    span(gt);
  });
  var diffs = data.differences.map(function (d) {
    return { d: d, t: d.aT !== undefined ? d.aT : d.bT };
  });
  diffs.sort(function (x, y) { return x.t - y.t; });
  var diffT = Float64Array.from(diffs.map(function (x) { return x.t; }));
  if (two) {
    lanes.push({ kind: 'diff', name: 'differences', t: diffT, h: 34, count: diffs.length });
    span(diffT);
  }
  if (!isFinite(tMin)) { tMin = 0; tMax = 1e6; }
  if (tMax - tMin < 1000) { tMin -= 500000; tMax += 500000; }
  var pad = (tMax - tMin) * 0.02;
  var full0 = tMin - pad, full1 = tMax + pad;
  var v0 = full0, v1 = full1;

  // Two captures: each kind's lanes next to each other, the differences first.
  var ORDER = { diff: 0, touch: 1, pen: 2, grip: 3 };
  lanes.forEach(function (l, i) { l.order = i; });
  lanes.sort(function (a, b) {
    return ORDER[a.kind] - ORDER[b.kind] || (a.channel || 0) - (b.channel || 0) ||
        (a.cap || 0) - (b.cap || 0) || a.order - b.order;
  });
  var y = AXIS;
  lanes.forEach(function (l) { l.top = y; y += l.h + GAP; });
  var height = y;

  // The heat map's colours: light for 0, through blue and green to yellow for the largest value.
  var STOPS = [[247, 251, 255], [107, 174, 214], [33, 113, 181], [35, 139, 69], [254, 224, 76]];
  var LUT = new Uint8ClampedArray(256 * 3);
  for (var q = 0; q < 256; ++q) {
    var p = q / 255 * (STOPS.length - 1), k0 = Math.min(Math.floor(p), STOPS.length - 2);
    var f = p - k0;
    for (var ch2 = 0; ch2 < 3; ++ch2) {
      LUT[q * 3 + ch2] = STOPS[k0][ch2] + (STOPS[k0 + 1][ch2] - STOPS[k0][ch2]) * f;
    }
  }

  function lowerBound(a, x) {
    var lo = 0, hi = a.length;
    while (lo < hi) { var mid = (lo + hi) >> 1; if (a[mid] < x) lo = mid + 1; else hi = mid; }
    return lo;
  }
  function upperBound(a, x) {
    var lo = 0, hi = a.length;
    while (lo < hi) { var mid = (lo + hi) >> 1; if (a[mid] <= x) lo = mid + 1; else hi = mid; }
    return lo;
  }

  var canvas = document.getElementById('plot');
  var ctx = canvas.getContext('2d');
  var heat = document.createElement('canvas');
  var heatCtx = heat.getContext('2d');
  var width = 0, plotW = 1;

  function xOf(t) { return GUTTER + (t - v0) / (v1 - v0) * plotW; }
  function tOf(x) { return v0 + (x - GUTTER) / plotW * (v1 - v0); }

  function codeColor(code) {
    var h = (code * 137.508) % 360;
    return 'hsl(' + (h < 0 ? h + 360 : h) + ',65%,42%)';
  }

  function drawAxis() {
    var target = Math.max(2, Math.floor(plotW / 90));
    var raw = (v1 - v0) / target;
    var mag = Math.pow(10, Math.floor(Math.log10(raw)));
    var step = [1, 2, 5, 10].map(function (m) { return m * mag; })
        .find(function (s) { return s >= raw; });
    step = Math.max(1, step);
    var decimals = Math.max(0, Math.min(6, Math.ceil(-Math.log10(step / 1e6))));
    ctx.fillStyle = '#444';
    ctx.font = '11px ui-monospace, Menlo, Consolas, monospace';
    ctx.textAlign = 'center';
    for (var t = Math.ceil(v0 / step) * step; t <= v1; t += step) {
      var x = Math.round(xOf(t)) + 0.5;
      ctx.strokeStyle = '#e6e6e6';
      ctx.beginPath(); ctx.moveTo(x, AXIS - 4); ctx.lineTo(x, height - GAP); ctx.stroke();
      ctx.strokeStyle = '#888';
      ctx.beginPath(); ctx.moveTo(x, AXIS - 6); ctx.lineTo(x, AXIS); ctx.stroke();
      ctx.fillText((t / 1e6).toFixed(decimals) + ' s', x, AXIS - 9);
    }
    ctx.textAlign = 'left';
  }

  function drawTouch(l) {
    var rows = Math.min(l.codes.length, 8) || 1;
    var rh = (l.h - 8) / rows;
    var from = lowerBound(l.t, v0), to = upperBound(l.t, v1);
    var last = new Float64Array(rows).fill(-1);
    var sparse = to - from < plotW / 3;
    for (var i = from; i < to; ++i) {
      var code = data.captures[l.cap].touch.code[i];
      var r = l.codes.length <= 8 ? l.row.get(code) : Math.floor(l.row.get(code) * 8 / l.codes.length);
      var x = Math.round(xOf(l.t[i]));
      if (last[r] === x) continue;
      last[r] = x;
      var cy = l.top + 4 + (r + 0.5) * rh;
      ctx.fillStyle = codeColor(code);
      ctx.fillRect(x - (sparse ? 1.5 : 0.5), cy - rh * 0.35, sparse ? 3 : 1, rh * 0.7);
    }
  }

  function labelTouch(l) {
    var rows = Math.min(l.codes.length, 8) || 1;
    var rh = (l.h - 8) / rows;
    if (l.codes.length <= 8 && rh >= 9) {
      ctx.font = '10px ui-monospace, Menlo, Consolas, monospace';
      ctx.textAlign = 'right';
      l.codes.forEach(function (code, r) {
        ctx.fillStyle = codeColor(code);
        ctx.fillText(String(code), GUTTER - 4, l.top + 4 + (r + 0.5) * rh + 3);
      });
      ctx.textAlign = 'left';
    }
  }

  function penY(l, v) { return l.top + l.h - 6 - (v - l.lo) / (l.hi - l.lo) * (l.h - 18); }

  function drawPen(l) {
    var from = lowerBound(l.t, v0), to = upperBound(l.t, v1);
    var color = PEN_COLORS[l.channel];
    var pen = data.captures[l.cap].pen;
    ctx.strokeStyle = ctx.fillStyle = color;
    if (to - from <= plotW / 4) {
      // Few enough to see each: the value as a step line, a dot at each event, its text.
      ctx.globalAlpha = 0.35;
      ctx.beginPath();
      for (var i = Math.max(0, from - 1); i < Math.min(l.t.length, to + 1); ++i) {
        var x = xOf(l.t[i]), yv = penY(l, l.v[i]);
        if (i === Math.max(0, from - 1)) ctx.moveTo(x, yv); else ctx.lineTo(x, yv);
        if (i + 1 < l.t.length) ctx.lineTo(xOf(l.t[i + 1]), yv);
      }
      ctx.stroke();
      ctx.globalAlpha = 1;
      var labels = to - from <= plotW / 60;
      ctx.font = '10px system-ui, sans-serif';
      for (var j = from; j < to; ++j) {
        var px = xOf(l.t[j]), py = penY(l, l.v[j]);
        ctx.beginPath(); ctx.arc(px, py, 2.5, 0, 2 * Math.PI); ctx.fill();
        if (labels) ctx.fillText(pen.text[l.idx[j]], px + 3, Math.max(l.top + 10, py - 4));
      }
      return;
    }
    // Dense: in each pixel column, a bar from the least to the greatest value there.
    var col = -1, lo = 0, hi = 0;
    function flush() {
      if (col < 0) return;
      var y0 = penY(l, hi), y1 = penY(l, lo);
      ctx.fillRect(col, y0 - 1, 1, y1 - y0 + 2);
    }
    for (var k = from; k < to; ++k) {
      var c = Math.round(xOf(l.t[k]));
      if (c !== col) { flush(); col = c; lo = hi = l.v[k]; }
      else { lo = Math.min(lo, l.v[k]); hi = Math.max(hi, l.v[k]); }
    }
    flush();
  }

  // Each pixel column shows the frame that holds at its time: a frame holds until the next.
  function drawGrip(l) {
    var w = Math.max(1, Math.floor(plotW));
    if (heat.width !== w) heat.width = w;
    heat.height = 53;
    var img = heatCtx.createImageData(w, 53);
    var px = img.data;
    var end = l.t.length ? Math.max(l.t[l.t.length - 1], tMax) : 0;
    for (var x = 0; x < w; ++x) {
      var t = v0 + (x + 0.5) / w * (v1 - v0);
      var i = upperBound(l.t, t) - 1;
      if (i < 0 || t > end) continue;
      var base = i * 53;
      for (var r = 0; r < 53; ++r) {
        var q = Math.min(255, Math.round(Math.abs(l.frames[base + r]) / gripMax * 255)) * 3;
        var o = (r * w + x) * 4;
        px[o] = LUT[q]; px[o + 1] = LUT[q + 1]; px[o + 2] = LUT[q + 2]; px[o + 3] = 255;
      }
    }
    heatCtx.putImageData(img, 0, 0);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(heat, 0, 0, w, 53, GUTTER, l.top, plotW, l.h);
    // Where each frame starts, while they are few enough to tell apart.
    var from = lowerBound(l.t, v0), to = upperBound(l.t, v1);
    if (to - from <= plotW / 8) {
      ctx.fillStyle = 'rgba(0,0,0,0.35)';
      for (var j = from; j < to; ++j) ctx.fillRect(Math.round(xOf(l.t[j])), l.top, 1, 3);
    }
  }

  function drawDiffs(l) {
    var from = lowerBound(l.t, v0), to = upperBound(l.t, v1);
    var lastX = -1, lastType = '';
    for (var i = from; i < to; ++i) {
      var d = diffs[i].d, x = Math.round(xOf(l.t[i]));
      if (x === lastX && d.type === lastType) continue;
      lastX = x; lastType = d.type;
      ctx.fillStyle = DIFF_COLORS[d.type];
      var row = ['missing', 'extra', 'changed', 'drift'].indexOf(d.type);
      ctx.fillRect(x - 1.5, l.top + 2 + row * 7.5, 3, 7);
    }
  }

  // A difference's place across every lane, where they are few enough to pick out.
  function markDiffs() {
    var from = lowerBound(diffT, v0), to = upperBound(diffT, v1);
    if (to - from > plotW / 3) return;
    ctx.globalAlpha = 0.3;
    for (var i = from; i < to; ++i) {
      ctx.fillStyle = DIFF_COLORS[diffs[i].d.type];
      ctx.fillRect(Math.round(xOf(diffT[i])), AXIS, 1, height - AXIS - GAP);
    }
    ctx.globalAlpha = 1;
  }

  function draw() {
    var rect = canvas.parentNode.getBoundingClientRect();
    width = Math.max(360, Math.floor(rect.width));
    plotW = width - GUTTER - RIGHT;
    var dpr = window.devicePixelRatio || 1;
    if (canvas.width !== Math.round(width * dpr) || canvas.height !== Math.round(height * dpr)) {
      canvas.width = Math.round(width * dpr);
      canvas.height = Math.round(height * dpr);
      canvas.style.width = width + 'px';
      canvas.style.height = height + 'px';
    }
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, width, height);
    drawAxis();
    lanes.forEach(function (l) {
      ctx.fillStyle = '#f6f7f9';
      ctx.fillRect(GUTTER, l.top, plotW, l.h);
      ctx.save();
      ctx.beginPath(); ctx.rect(GUTTER, l.top, plotW, l.h); ctx.clip();
      if (l.kind === 'touch') drawTouch(l);
      else if (l.kind === 'pen') drawPen(l);
      else if (l.kind === 'grip') drawGrip(l);
      else drawDiffs(l);
      ctx.restore();
      if (l.kind === 'touch') labelTouch(l);
      if (l.kind === 'grip') {
        ctx.fillStyle = '#999';
        ctx.font = '10px ui-monospace, Menlo, Consolas, monospace';
        ctx.textAlign = 'right';
        ctx.fillText('1', GUTTER - 4, l.top + 9);
        ctx.fillText('53', GUTTER - 4, l.top + l.h - 2);
        ctx.textAlign = 'left';
      }
      ctx.fillStyle = '#222';
      ctx.font = '600 12px system-ui, sans-serif';
      ctx.fillText(l.name, 8, l.top + 14);
      ctx.fillStyle = '#777';
      ctx.font = '11px system-ui, sans-serif';
      ctx.fillText(l.count + (l.kind === 'diff' ? '' : (l.count === 1 ? ' event' : ' events')),
                   8, l.top + 28);
    });
    if (two) markDiffs();
    document.getElementById('range').textContent =
        micros(Math.max(0, Math.round(v0))) + ' s \u2013 ' + micros(Math.max(0, Math.round(v1))) +
        ' s';
  }

  var pending = false;
  function redraw() {
    if (pending) return;
    pending = true;
    requestAnimationFrame(function () { pending = false; draw(); });
  }

  // Zoom about the pointer; pan by dragging.
  canvas.addEventListener('wheel', function (e) {
    e.preventDefault();
    var rect = canvas.getBoundingClientRect();
    var x = e.clientX - rect.left;
    var at = tOf(Math.max(GUTTER, Math.min(GUTTER + plotW, x)));
    var factor = Math.exp((e.deltaMode === 1 ? e.deltaY * 16 : e.deltaY) * 0.0015);
    var next = Math.max(20, Math.min((full1 - full0) * 4, (v1 - v0) * factor));
    var ratio = next / (v1 - v0);
    v0 = at - (at - v0) * ratio;
    v1 = v0 + next;
    redraw();
  }, { passive: false });
  var drag = null;
  canvas.addEventListener('pointerdown', function (e) {
    drag = { x: e.clientX, v0: v0, v1: v1 };
    canvas.setPointerCapture(e.pointerId);
    canvas.classList.add('dragging');
  });
  canvas.addEventListener('pointerup', function (e) {
    drag = null;
    canvas.classList.remove('dragging');
    if (canvas.hasPointerCapture(e.pointerId)) canvas.releasePointerCapture(e.pointerId);
  });
  document.getElementById('reset').addEventListener('click', function () {
    v0 = full0; v1 = full1; redraw();
  });
  window.addEventListener('resize', redraw);

  // Hover: the event under the pointer, as its line of the capture.
  var tip = document.getElementById('tip');
  function nearest(t, x) {
    var i = lowerBound(t, tOf(x));
    var best = -1, bestD = 7;
    [i - 1, i].forEach(function (k) {
      if (k < 0 || k >= t.length) return;
      var dx = Math.abs(xOf(t[k]) - x);
      if (dx < bestD) { bestD = dx; best = k; }
    });
    return best;
  }
  function gripLine(l, i) {
    var base = i * 53, shown = 53;
    while (shown > 1 && l.frames[base + shown - 1] === 0) --shown;
    var values = [];
    for (var r = 0; r < shown; ++r) values.push(l.frames[base + r]);
    return micros(l.t[i]) + ' grip ' + values.join(' ');
  }
  function describe(l, x, yy) {
    var c = l.cap === undefined ? null : captures[l.cap];
    if (l.kind === 'touch') {
      var i = nearest(l.t, x);
      if (i < 0) return null;
      return c.name + ' line ' + c.touch.line[i] + ': ' + micros(l.t[i]) + ' touch ' +
          c.touch.code[i] + ' ' + c.touch.value[i];
    }
    if (l.kind === 'pen') {
      var j = nearest(l.t, x);
      if (j < 0) return null;
      var k = l.idx[j];
      return c.name + ' line ' + c.pen.line[k] + ': ' + c.pen.source[k] + '\ntext: ' +
          JSON.stringify(c.pen.text[k]);
    }
    if (l.kind === 'grip') {
      var g = upperBound(l.t, tOf(x)) - 1;
      if (g < 0) return null;
      var row = Math.floor((yy - l.top) / l.h * 53);
      return c.name + ' line ' + c.grip.line[g] + ': ' + gripLine(l, g) + '\nvalue ' +
          (row + 1) + ' of 53: ' + l.frames[g * 53 + row];
    }
    var n = nearest(l.t, x);
    if (n < 0) return null;
    var d = diffs[n].d, out = d.type + (d.fields.length ? ' (' + d.fields.join(', ') + ')' : '');
    if (d.aLine !== undefined) out += '\n' + captures[0].name + ' line ' + d.aLine + ': ' + d.a;
    if (d.bLine !== undefined) out += '\n' + captures[1].name + ' line ' + d.bLine + ': ' + d.b;
    return out;
  }
  canvas.addEventListener('pointermove', function (e) {
    var rect = canvas.getBoundingClientRect();
    var x = e.clientX - rect.left, yy = e.clientY - rect.top;
    if (drag) {
      var dt = (e.clientX - drag.x) / plotW * (drag.v1 - drag.v0);
      v0 = drag.v0 - dt; v1 = drag.v1 - dt;
      tip.style.display = 'none';
      redraw();
      return;
    }
    var lane = null;
    if (x >= GUTTER && x <= GUTTER + plotW) {
      lane = lanes.find(function (l) { return yy >= l.top && yy < l.top + l.h; }) || null;
    }
    var what = lane ? describe(lane, x, yy) : null;
    if (!what) { tip.style.display = 'none'; return; }
    tip.textContent = what;
    tip.style.display = 'block';
    var left = x + 14;
    if (left + tip.offsetWidth > width) left = Math.max(0, x - 14 - tip.offsetWidth);
    tip.style.left = left + 'px';
    tip.style.top = (yy + 16) + 'px';
  });
  canvas.addEventListener('pointerleave', function () { tip.style.display = 'none'; });

  var drawStart = performance.now();
  draw();
  body.setAttribute('data-draw-ms', Math.round(performance.now() - drawStart));

  // What the page drew, for a test to read against tpctl's own counts.
  function laneCount(ci, kind, channel) {
    var l = lanes.find(function (x) {
      return x.cap === ci && x.kind === kind && (channel === undefined || x.channel === channel);
    });
    return l ? l.count : 0;
  }
  captures.forEach(function (c, ci) {
    var p = ci === 0 ? 'data-' : 'data-b-';
    body.setAttribute(p + 'touch-count', laneCount(ci, 'touch'));
    body.setAttribute(p + 'pen-main-count', laneCount(ci, 'pen', 0));
    body.setAttribute(p + 'pen-sub-count', laneCount(ci, 'pen', 1));
    body.setAttribute(p + 'pen-unknown-count', laneCount(ci, 'pen', 2));
    body.setAttribute(p + 'grip-count', laneCount(ci, 'grip'));
  });
  if (two) {
    body.setAttribute('data-differences', diffs.length);
    ['missing', 'extra', 'changed', 'drift'].forEach(function (type) {
      body.setAttribute('data-' + type, diffs.filter(function (x) {
        return x.d.type === type;
      }).length);
    });
  }
  body.setAttribute('data-load-ms', Math.round(performance.now()));
  body.setAttribute('data-ready', '1');
})();
</script>
</body>
</html>
)PAGE";

// Makes text fit for an element's content or a double-quoted attribute value. It goes over the
// input once and writes to a separate string, so the ampersand of an entity just written is not
// escaped again: R&D<2 becomes R&amp;D&lt;2. Single quotes pass unchanged, so the result does not
// suit a single-quoted attribute. Text that has been through here must not come through a second
// time, or the reader sees the entities themselves. An empty text gives an empty result.
std::string EscapeHtml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            // Must be replaced as well as the angle brackets: a title that itself contains the
            // characters &lt; would otherwise be shown as a bare angle bracket and not as it was
            // given.
            case '&':
                out += "&amp;";
                break;
            // In the title this is the character that matters most, because a closing title tag in
            // the text would end the element and the rest would be read as part of the page.
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            // Works on bytes: in UTF-8, the page's declared charset, the bytes of a character
            // outside ASCII are all 0x80 or above, so none of them can match a case above and such
            // characters come through whole.
            default:
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace

// Puts the finished page together in five pieces whose order is fixed, because each constant
// leaves an element open for the piece after it. The two arguments are treated differently: title
// is plain text and is escaped here, while dataJson goes in unchanged and must already be fit for
// a script element, as PlotDataJson's result is. Nothing is checked here: JSON that does not parse
// shows only in the browser, where the script stops at JSON.parse, data-errors gets the message
// and data-ready stays "0".
std::string PlotPage(const std::string& title, const std::string& dataJson) {
    std::string page;
    // Reserves the page in one go, as the data can be megabytes and would otherwise be copied
    // repeatedly while the string grows. The size is an estimate: each sizeof counts a terminating
    // null that is not appended, and the title is counted before escaping. For the title A<B these
    // cancel out: 3 bytes counted, 6 written, and 3 spare from the nulls. A title with more to
    // escape only makes the string grow again.
    page.reserve(sizeof(kHead) + sizeof(kStyle) + sizeof(kScript) + title.size() + dataJson.size());
    // Must come first: the doctype has to open the document, or the browser falls back to quirks
    // mode and lays the page out by other rules. The constants are appended as C strings, so a
    // null character inside one would cut it short.
    page += kHead;
    // The browser decodes entities inside a title element, so the tab shows the title as it was
    // passed in.
    page += EscapeHtml(title);
    // Brings in the error listeners ahead of the data and the main script, so a failure in either
    // is recorded. An error that comes before the body element exists is kept in
    // window.plotErrors, and the main script copies that list to data-errors when it starts.
    page += kStyle;
    // Must not go through EscapeHtml: a browser does not decode entities inside a script element,
    // so quotes turned into entities would reach JSON.parse as they stand and make it fail. The
    // element's type, application/json, keeps the browser from running the content as code; the
    // script reads it as text through its id.
    page += dataJson;
    // Comes last because an inline script runs as soon as the parser reaches it, and this one
    // looks up the data, the canvas and the tooltip at once. It builds the lanes, draws once
    // directly and not through redraw, then writes the counts on the body element and sets
    // data-ready to "1" as its final step, so whoever waits for that value finds the other
    // attributes in place. A second capture's counts carry the prefix data-b-, and a lane left
    // out, such as an empty pen unknown, counts as 0.
    page += kScript;
    return page;
}

}  // namespace tpctl
