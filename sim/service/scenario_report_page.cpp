/*
 * Holds the complete report page, its markup, styles and script, as one constant string and hands
 * it out with its placeholders still in place. Once they are filled, the page's script parses the
 * embedded JSON, works out which motors each effect drives, and shares that map between the strip,
 * the effect cards and the selection. It draws the strip and the first 40 rows at once, then adds
 * rows 400 at a time through timers so the browser can paint in between. The status box's
 * data-state goes from "drawing" to "drawn" only when the last row is in.
 */
#include "sim/service/scenario_report_page.h"

namespace SkyrimVR_Korvane::sim {
namespace {

// Everything the page needs is here: no outside file, font or script, and the page's policy
// forbids the browser to fetch any. Every text from the run (names, captions, log lines) goes
// into the page as text (textContent, SVG text and title nodes), never as markup.
constexpr std::string_view kPage = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'nonce-@NONCE@'; style-src 'unsafe-inline'; img-src data:">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Korvane vest report</title>
<style>
:root { --shake: #e4572e; --electrical: #1f9bd1; --select: #f5b700; --ink: #1d2330;
        --muted: #6b7280; --rule: #d9dde5; --paper: #fbfbfc; }
* { box-sizing: border-box; }
body { margin: 0; font: 14px/1.4 system-ui, -apple-system, "Segoe UI", sans-serif; color: var(--ink);
       background: var(--paper); }
header { padding: 16px 24px 8px; border-bottom: 1px solid var(--rule); background: #fff; }
h1 { font-size: 20px; margin: 0 0 4px; }
h2 { font-size: 16px; margin: 18px 24px 6px; }
.none { color: var(--muted); font-style: italic; }
#scenario-description { margin: 4px 0; max-width: 80em; }
#summary { color: var(--muted); }
#report-status { color: var(--muted); font-size: 12px; }
#report-errors { margin: 8px 24px; padding: 8px; background: #fde8e8; color: #8b1a1a; }
.legend { display: flex; gap: 18px; align-items: center; flex-wrap: wrap; margin: 6px 24px;
          color: var(--muted); font-size: 12px; }
.legend svg { vertical-align: middle; }
.overview { margin: 0 24px; border: 1px solid var(--rule); background: #fff; overflow-x: auto; }
.zoom { margin: 0 24px 4px; font-size: 12px; color: var(--muted); }
.zoom button { font: inherit; padding: 0 8px; }
.strip-label { font: 10px ui-monospace, monospace; fill: var(--muted); }
.strip-label.hl { fill: var(--ink); font-weight: bold; }
.strip-band { fill: #f3f4f7; }
.strip-shake { fill: var(--shake); fill-opacity: 0.75; }
.strip-electrical { fill: var(--electrical); fill-opacity: 0.6; stroke: var(--electrical);
                    stroke-dasharray: 2 1; stroke-width: 0.6; }
.strip-selected { fill: none; stroke: var(--select); stroke-width: 2; }
.axis { font: 10px ui-monospace, monospace; fill: var(--muted); }
.axis-line { stroke: var(--rule); }
.caption-mark { stroke: #7b61ff; stroke-dasharray: 3 3; }
.caption-label { font: 10px system-ui, sans-serif; fill: #5a43d6; }
.caption-number { font-weight: bold; }
.story { margin: 0 24px 8px; padding-left: 2.2em; max-width: 90em; }
.story li { padding: 2px 0; color: #3b2f99; }
.story li::marker { font-weight: bold; }
.story a { color: inherit; text-decoration: none; }
.story a:hover .beat-text { text-decoration: underline; }
.story .beat-time { display: inline-block; min-width: 6.5em; font: 12px ui-monospace, monospace;
                    color: var(--muted); }
.story .beat-effects { display: block; margin-left: 6.5em; font: 12px ui-monospace, monospace;
                       color: var(--ink); overflow-wrap: anywhere; }
.story .beat-effects.none { color: var(--muted); }
.arrival { stroke: var(--ink); stroke-width: 1; }
#rows { margin: 0 24px 40px; }
.row { display: grid; grid-template-columns: 84px minmax(360px, 1fr) minmax(300px, 1fr);
       gap: 12px; padding: 6px 0; border-top: 1px solid var(--rule);
       content-visibility: auto; contain-intrinsic-size: auto 60px; }
.row .time { font: 12px ui-monospace, monospace; color: var(--muted); padding-top: 2px; }
.row .log { font: 11px/1.35 ui-monospace, monospace; color: #374151; overflow-wrap: anywhere;
            white-space: pre-wrap; max-height: 240px; overflow-y: auto; }
.row .log .line.hl { background: #fff3c4; outline: 1px solid var(--select); }
.row.caption .main { font-size: 15px; font-weight: 600; color: #3b2f99; }
.row.action .main, .row.requests .main, .row.start .main { font: 12px ui-monospace, monospace;
       color: var(--muted); overflow-wrap: anywhere; }
.card { border: 1px solid var(--rule); border-radius: 6px; padding: 6px 8px; background: #fff;
        cursor: pointer; max-width: 560px; }
.card:hover { border-color: #9aa3b5; }
.card.selected { border-color: var(--select); box-shadow: 0 0 0 2px var(--select); }
.card .title { font-weight: 600; }
.card .badge { margin-left: 8px; font-weight: normal; font-size: 12px; padding: 0 6px;
               border-radius: 8px; background: #eee; color: #555; }
.card.status-unknown .badge, .card.status-empty .badge, .card.status-unreadable .badge {
               background: #fde8e8; color: #8b1a1a; }
.card .how { font-size: 12px; color: var(--muted); overflow-wrap: anywhere; }
.card .tracks { font: 11px ui-monospace, monospace; color: var(--muted); }
.vest .grid-label { font: 10px system-ui, sans-serif; fill: var(--muted); }
.vest .side { font: bold 11px system-ui, sans-serif; fill: var(--ink); }
.vest .side.right { fill: var(--muted); font-weight: normal; }
.motor { fill: #eef0f4; stroke: #c9ced8; stroke-width: 0.5; }
.motor.on[data-kind="shake"] { fill: var(--shake); }
.motor.on[data-kind="electrical"] { fill: var(--electrical); }
.motor.on[data-kind="both"] { fill: #8e44ad; }
.curve { fill: none; stroke: #fff; stroke-width: 1.4; }
.curve.electrical { stroke-dasharray: 2 1.5; }
</style>
</head>
<body>
<header>
  <h1>Vest report: <span id="scenario-path"></span></h1>
  <p id="scenario-description"></p>
  <p id="settings-summary"></p>
  <div id="summary"></div>
  <div id="report-status" data-state="drawing">Drawing&hellip;</div>
</header>
<div id="report-errors" hidden></div>
<h2 id="story-heading">The story, beat by beat</h2>
<ol class="story" id="story"></ol>
<div class="legend" id="legend"></div>
<h2>Every motor over the run</h2>
<div class="zoom">Zoom <button type="button" id="zoom-out">&minus;</button>
  <button type="button" id="zoom-in">+</button>
  &nbsp;Each band is one motor; the shape is its intensity over time. Click an effect below to
  mark its motors here.</div>
<div class="overview" id="overview"></div>
<h2>Timeline</h2>
<div id="rows"></div>
<script type="application/json" id="report-data">@DATA@</script>
<script nonce="@NONCE@">
(function () {
  'use strict';
  var statusBox = document.getElementById('report-status');
  var errorCount = 0;
  window.addEventListener('error', function (event) {
    errorCount += 1;
    statusBox.dataset.errors = String(errorCount);
    var box = document.getElementById('report-errors');
    box.hidden = false;
    var line = document.createElement('div');
    line.textContent = 'Script error: ' + String(event.message);
    box.appendChild(line);
  });

  var data = JSON.parse(document.getElementById('report-data').textContent);
  var SVG = 'http://www.w3.org/2000/svg';
  var STATUS_TEXT = {
    unknown: 'unknown effect: the service has no description of this name',
    empty: 'empty description: the plugin had no description of it to turn',
    unreadable: 'unreadable description'
  };

  function el(tag, cls, text) {
    var node = document.createElement(tag);
    if (cls) node.className = cls;
    if (text !== undefined) node.textContent = text;
    return node;
  }
  function sv(tag, attrs, text) {
    var node = document.createElementNS(SVG, tag);
    for (var key in attrs) node.setAttribute(key, attrs[key]);
    if (text !== undefined) node.textContent = text;
    return node;
  }
  function secs(ms) { return (ms / 1000).toFixed(3) + ' s'; }
  function isMotor(i) { return (i >= 0 && i <= 19) || (i >= 100 && i <= 119); }
  function clamp(v) { return Math.max(0, Math.min(100, v)); }
  function motorName(m) {
    var base = m >= 100 ? m - 100 : m, column = base % 4;
    return (m >= 100 ? 'back' : 'front') + ' row ' + Math.floor(base / 4) + ' column ' + column +
      (column === 0 ? " (wearer's left)" : column === 3 ? " (wearer's right)" : '');
  }
  // A track's intensity over its start and end times, as [time, intensity] points.
  function course(t) {
    var s = t.start, e = Math.max(t.end, t.start + 1), a = clamp(t.from), b = clamp(t.to);
    if (t.mode === 'fade') return [[s, a], [e, b]];
    if (t.mode === 'fadeInAndOut') return [[s, a], [(s + e) / 2, b], [e, a]];
    return [[s, a], [e, a]];
  }
  function modeText(mode) {
    return mode === 'fadeInAndOut' ? 'fade in and out' : mode === 'fade' ? 'fade' : 'constant';
  }

  var effects = data.effects, log = data.log, timeline = data.timeline;
  // Per effect: the drawable tracks of each motor.
  var driven = effects.map(function (effect) {
    var motors = new Map();
    effect.tracks.forEach(function (track) {
      if (track.type === 'stop') return;
      track.motors.forEach(function (m) {
        if (!isMotor(m)) return;
        if (!motors.has(m)) motors.set(m, []);
        motors.get(m).push(track);
      });
    });
    return motors;
  });

  function howText(effect) {
    var p = effect.played, text;
    if (p.how === 'directed') {
      text = 'directed' + (p.angle !== undefined ?
        ': angle ' + p.angle + '\u00b0, vertical ' + p.vertical : '');
      if (p.fallback) text += ' (sent by name: the copy could not be turned)';
    } else if (p.how === 'repeated') {
      text = 'repeated: every ' + p.interval + ' ms, ' + p.count + ' plays';
    } else {
      text = 'by name';
    }
    text += ' \u00b7 ' + effect.method + ' \u00b7 ReqId ' + effect.reqId;
    if (effect.cause >= 0) {
      var action = timeline[effect.cause];
      text += ' \u00b7 after timeline[' + action.index + '] ' + action.text;
    }
    return text;
  }

  // ---- header and legend
  document.getElementById('scenario-path').textContent = data.scenario.path || '(no file)';
  var description = document.getElementById('scenario-description');
  if (data.scenario.description) {
    description.textContent = data.scenario.description;
  } else {
    description.textContent = '(the scenario has no description)';
    description.classList.add('none');
  }
  // ---- the player's settings the run used: only what differs from the design is named
  (function settingsSummary() {
    var box = document.getElementById('settings-summary');
    var settings = data.settings;
    if (!settings) {
      box.textContent = 'Player\u2019s settings: not known for this run.';
      box.classList.add('none');
      return;
    }
    var changed = [];
    Object.keys(settings.features || {}).forEach(function (key) {
      if (settings.features[key] === false) changed.push(key + ' off');
    });
    Object.keys(settings.intensity || {}).forEach(function (key) {
      if (settings.intensity[key] !== 1) changed.push(key + ' \u00d7' + settings.intensity[key]);
    });
    if (settings.link && settings.link.Reconnect) {
      changed.push('reconnect every ' + settings.link.ReconnectIntervalSeconds + ' s');
    }
    var text = 'Player\u2019s settings: ' + settings.file +
      (settings.found ? '' : ' (no such file)') + ' \u2014 ' +
      (changed.length ? changed.join(', ') : 'as designed');
    if (settings.problems && settings.problems.length) {
      text += '; ' + settings.problems.length + ' line(s) not used, see the log';
    }
    box.textContent = text;
  })();

  var counts = { byName: 0, directed: 0, repeated: 0, unknown: 0, empty: 0 };
  effects.forEach(function (e) {
    counts[e.played.how] += 1;
    if (e.status === 'unknown') counts.unknown += 1;
    if (e.status === 'empty' || e.status === 'unreadable') counts.empty += 1;
  });
  document.getElementById('summary').textContent = data.requestsRecorded ?
    effects.length + ' effects reached the vest (' + counts.directed + ' directed, ' +
      counts.byName + ' by name, ' + counts.repeated + ' repeated; ' + counts.unknown +
      ' unknown, ' + counts.empty + ' empty) and ' + data.otherRequests.length +
      ' other requests, over ' + secs(data.durationMs) + '; ' + log.length + ' log lines.' :
    'The run used a player service of its own (--external-service): what reached the vest was ' +
      'not recorded. ' + log.length + ' log lines.';

  (function legend() {
    var box = document.getElementById('legend');
    function swatch(kind, label) {
      var svg = sv('svg', { width: 26, height: 20, 'aria-hidden': 'true' });
      svg.appendChild(sv('rect', { class: 'motor on', 'data-kind': kind, x: 1, y: 1, width: 24,
        height: 18 }));
      svg.appendChild(sv('polyline', { class: 'curve ' + kind, points: '3,17 12,5 23,17' }));
      var item = el('span');
      item.appendChild(svg);
      item.appendChild(document.createTextNode(' ' + label));
      box.appendChild(item);
    }
    swatch('shake', 'shake');
    swatch('electrical', 'electrical (dashed)');
    box.appendChild(el('span', '', "L marks the wearer's left: column 0 of both grids, drawn " +
      'as the wearer sees them. The curve in a cell is its intensity over the effect.'));
  })();

  // ---- the story: each caption with what reached the vest until the next one
  var captions = [];  // the captions, with their place in the timeline
  timeline.forEach(function (action, i) {
    if (action.kind === 'say') captions.push({ action: action, position: i });
  });
  // The beat an effect belongs to: the last caption at or before its cause; -1 before the first.
  function beatOf(effect) {
    var beat = -1;
    captions.forEach(function (caption, b) { if (caption.position <= effect.cause) beat = b; });
    return beat;
  }
  (function story() {
    var list = document.getElementById('story');
    if (!captions.length) {
      list.hidden = true;
      document.getElementById('story-heading').hidden = true;
      return;
    }
    var felt = captions.map(function () { return []; });
    effects.forEach(function (effect) {
      var beat = beatOf(effect);
      if (beat < 0) return;
      var runs = felt[beat], last = runs[runs.length - 1];
      if (last && last.name === effect.name) last.count += 1;
      else runs.push({ name: effect.name, count: 1 });
    });
    captions.forEach(function (caption, b) {
      var item = el('li');
      var link = el('a');
      link.href = '#beat-' + b;
      link.appendChild(el('span', 'beat-time', secs(caption.action.at)));
      link.appendChild(el('span', 'beat-text', caption.action.text || '(empty caption)'));
      item.appendChild(link);
      var names = felt[b].map(function (run) {
        return run.name + (run.count > 1 ? ' \u00d7' + run.count : '');
      });
      item.appendChild(el('span', 'beat-effects' + (names.length ? '' : ' none'),
        names.length ? '\u2192 ' + names.join(', ') : 'nothing reaches the vest'));
      list.appendChild(item);
    });
  })();

  // ---- the strip of every motor over the run
  var zoom = 1;
  // Above the bands: two lanes of captions, the arrivals, the time axis.
  var STRIP = { top: 50, rowHeight: 12, gap: 8, label: 110, lanes: [10, 21], arrivals: [25, 33],
                axis: 36 };
  var stripScale = 1;
  function stripY(m) {
    var row = m >= 100 ? 20 + m - 100 : m;
    return STRIP.top + row * STRIP.rowHeight + (m >= 100 ? STRIP.gap : 0);
  }
  function stripX(ms) { return STRIP.label + ms * stripScale; }
  function segment(at, track, m) {
    var y0 = stripY(m) + STRIP.rowHeight - 1, h = STRIP.rowHeight - 2;
    var d = 'M' + stripX(at + track.start).toFixed(1) + ' ' + y0;
    course(track).forEach(function (p) {
      d += 'L' + stripX(at + p[0]).toFixed(1) + ' ' + (y0 - p[1] / 100 * h).toFixed(1);
    });
    return d + 'L' + stripX(at + Math.max(track.end, track.start + 1)).toFixed(1) + ' ' + y0 + 'Z';
  }
  function drawStrips() {
    var box = document.getElementById('overview');
    box.textContent = '';
    var duration = Math.max(data.durationMs, 1);
    stripScale = Math.min(Math.max(1200 / duration, 0.1), 0.25) * zoom;
    stripScale = Math.min(stripScale, 60000 / duration);
    var width = Math.ceil(stripX(duration) + 40);
    var height = stripY(119) + STRIP.rowHeight + 6;
    var svg = sv('svg', { id: 'strips', width: width, height: height, role: 'img' });
    svg.appendChild(sv('title', {}, 'Every motor of the vest over the whole run'));
    var labels = sv('g', {});
    var shake = new Map(), electrical = new Map();
    [0, 100].forEach(function (base) {
      for (var i = 0; i < 20; i += 1) {
        var m = base + i;
        if (Math.floor(i / 4) % 2 === 0) {
          svg.appendChild(sv('rect', { class: 'strip-band', x: STRIP.label, y: stripY(m),
            width: width - STRIP.label, height: STRIP.rowHeight }));
        }
        var label = sv('text', { class: 'strip-label', 'data-motor': m, x: 4,
          y: stripY(m) + STRIP.rowHeight - 2 }, m + (base ? ' back' : ' front') + ' r' +
          Math.floor(i / 4) + ' c' + i % 4 + (i % 4 === 0 ? ' L' : i % 4 === 3 ? ' R' : ''));
        label.appendChild(sv('title', {}, m + ': ' + motorName(m)));
        labels.appendChild(label);
        shake.set(m, []);
        electrical.set(m, []);
      }
    });
    svg.appendChild(labels);
    // Time axis: a tick every so many seconds, at least 70 pixels apart.
    var step = 1000;
    while (step * stripScale < 70) step *= 2;
    for (var t = 0; t <= duration; t += step) {
      svg.appendChild(sv('line', { class: 'axis-line', x1: stripX(t), x2: stripX(t),
        y1: STRIP.axis, y2: height }));
      svg.appendChild(sv('text', { class: 'axis', x: stripX(t) + 2, y: STRIP.axis + 10 },
        secs(t)));
    }
    // Each caption numbered as in the story, the lanes taken in turn: a label has the room up
    // to the next caption in its lane, and is cut to it once the page can measure it.
    var lanes = STRIP.lanes.length, fitting = [];
    captions.forEach(function (caption, i) {
      var action = caption.action;
      var x = stripX(action.at);
      svg.appendChild(sv('line', { class: 'caption-mark', x1: x, x2: x, y1: STRIP.lanes[i % lanes] - 9,
        y2: height }));
      var room = i + lanes < captions.length ? stripX(captions[i + lanes].action.at) - x : width - x;
      var number = String(i + 1);
      var label = sv('text', { class: 'caption-label', x: x + 3, y: STRIP.lanes[i % lanes] });
      label.appendChild(sv('tspan', { class: 'caption-number' }, number));
      var text = sv('tspan', {}, ' ' + action.text);
      label.appendChild(text);
      label.appendChild(sv('title', {}, number + '. ' + action.text));
      svg.appendChild(label);
      fitting.push({ label: label, text: text, whole: action.text, room: room - 6 });
    });
    var arrivals = '';
    effects.forEach(function (effect, k) {
      var x = stripX(effect.at).toFixed(1);
      arrivals += 'M' + x + ' ' + STRIP.arrivals[0] + 'V' + STRIP.arrivals[1];
      driven[k].forEach(function (tracks, m) {
        tracks.forEach(function (track) {
          (track.type === 'electrical' ? electrical : shake).get(m).push(
            segment(effect.at, track, m));
        });
      });
    });
    svg.appendChild(sv('path', { class: 'arrival', d: arrivals || 'M0 0' }));
    shake.forEach(function (parts, m) {
      if (parts.length) svg.appendChild(sv('path', { class: 'strip-shake', 'data-motor': m,
        d: parts.join('') }));
    });
    electrical.forEach(function (parts, m) {
      if (parts.length) svg.appendChild(sv('path', { class: 'strip-electrical', 'data-motor': m,
        d: parts.join('') }));
    });
    svg.appendChild(sv('g', { id: 'strip-selection' }));
    box.appendChild(svg);
    // The longest start of each caption that fits its room, found by halving.
    fitting.forEach(function (f) {
      if (f.label.getComputedTextLength() <= f.room) return;
      var lo = 0, hi = f.whole.length;
      while (lo < hi) {
        var mid = (lo + hi + 1) >> 1;
        f.text.textContent = ' ' + f.whole.slice(0, mid) + '\u2026';
        if (f.label.getComputedTextLength() <= f.room) lo = mid; else hi = mid - 1;
      }
      f.text.textContent = lo > 0 ? ' ' + f.whole.slice(0, lo) + '\u2026' : '';
    });
    if (selected >= 0) markSelection(selected);
  }
  document.getElementById('zoom-in').addEventListener('click', function () {
    if (zoom < 16) { zoom *= 2; drawStrips(); }
  });
  document.getElementById('zoom-out').addEventListener('click', function () {
    if (zoom > 1 / 16) { zoom /= 2; drawStrips(); }
  });

  // ---- one effect's vest: front and back grids, each motor's intensity over the effect
  var CELL = { w: 30, h: 24, gap: 2, side: 14, top: 16, between: 18 };
  var GRID_WIDTH = 4 * (CELL.w + CELL.gap);
  function cellX(m) {
    var g = m >= 100 ? 1 : 0;
    return g * (GRID_WIDTH + 2 * CELL.side + CELL.between) + CELL.side +
      (m % 100 % 4) * (CELL.w + CELL.gap);
  }
  function cellY(m) { return CELL.top + Math.floor(m % 100 / 4) * (CELL.h + CELL.gap); }
  // The idle vest, made once: every card starts from a copy (copying is much faster than
  // making thousands of elements one by one).
  var idleVest = null;
  function emptyVest() {
    var width = 2 * (GRID_WIDTH + 2 * CELL.side) + CELL.between;
    var height = CELL.top + 5 * (CELL.h + CELL.gap) + 2;
    var svg = sv('svg', { class: 'vest', width: width, height: height, role: 'img' });
    svg.appendChild(sv('title', {}, 'Front and back of the vest as the wearer sees them'));
    [0, 100].forEach(function (base, g) {
      var ox = g * (GRID_WIDTH + 2 * CELL.side + CELL.between) + CELL.side;
      svg.appendChild(sv('text', { class: 'grid-label', x: ox + GRID_WIDTH / 2, y: 11,
        'text-anchor': 'middle' }, base ? 'BACK' : 'FRONT'));
      var mid = CELL.top + 2.5 * (CELL.h + CELL.gap);
      var left = sv('text', { class: 'side left', x: ox - CELL.side / 2, y: mid + 4,
        'text-anchor': 'middle', 'data-side': 'left' }, 'L');
      left.appendChild(sv('title', {}, "wearer's left"));
      svg.appendChild(left);
      svg.appendChild(sv('text', { class: 'side right', x: ox + GRID_WIDTH + CELL.side / 2 - 2,
        y: mid + 4, 'text-anchor': 'middle', 'data-side': 'right' }, 'R'));
      // The idle cells are one shape per grid; driven motors are drawn over them.
      var cells = '';
      for (var i = 0; i < 20; i += 1) {
        cells += 'M' + cellX(base + i) + ' ' + cellY(base + i) + 'h' + CELL.w + 'v' + CELL.h +
          'h' + -CELL.w + 'Z';
      }
      svg.appendChild(sv('path', { class: 'motor', d: cells }));
    });
    return svg;
  }
  function vestOf(k) {
    var effect = effects[k];
    if (!idleVest) idleVest = emptyVest();
    var svg = idleVest.cloneNode(true);
    var spanStart = Infinity, spanEnd = -Infinity;
    effect.tracks.forEach(function (t) {
      if (t.type === 'stop') return;
      spanStart = Math.min(spanStart, t.start);
      spanEnd = Math.max(spanEnd, t.end, t.start + 1);
    });
    driven[k].forEach(function (tracks, m) {
      var kinds = new Set(tracks.map(function (t) { return t.type; }));
      var rect = sv('rect', { class: 'motor on', 'data-motor': m,
        'data-kind': kinds.size > 1 ? 'both' : tracks[0].type, x: cellX(m), y: cellY(m),
        width: CELL.w, height: CELL.h });
      var peak = 0, tip = m + ': ' + motorName(m);
      tracks.forEach(function (t) {
        peak = Math.max(peak, clamp(t.from), clamp(t.to));
        tip += '; ' + t.type + ', ' + modeText(t.mode) + ', ' + t.start + '\u2013' + t.end +
          ' ms, ' + t.from + '\u2192' + t.to;
      });
      rect.setAttribute('fill-opacity', (0.35 + 0.65 * peak / 100).toFixed(2));
      rect.appendChild(sv('title', {}, tip));
      svg.appendChild(rect);
      var x = cellX(m), y = cellY(m), span = spanEnd - spanStart;
      tracks.forEach(function (t) {
        var points = course(t).map(function (p) {
          return (x + 2 + (p[0] - spanStart) / span * (CELL.w - 4)).toFixed(1) + ',' +
            (y + CELL.h - 2 - p[1] / 100 * (CELL.h - 4)).toFixed(1);
        });
        svg.appendChild(sv('polyline', { class: 'curve ' + t.type, points: points.join(' ') }));
      });
    });
    return svg;
  }

  function trackLines(effect) {
    var box = el('div', 'tracks');
    effect.tracks.forEach(function (t) {
      box.appendChild(el('div', '', t.type + ' \u00b7 ' + modeText(t.mode) + ' \u00b7 ' + t.start +
        '\u2013' + t.end + ' ms \u00b7 intensity ' + t.from + '\u2192' + t.to + ' \u00b7 motors ' +
        (t.motors.length ? t.motors.join(', ') : 'none')));
    });
    if (!effect.tracks.length) box.appendChild(el('div', '', 'no tracks'));
    return box;
  }

  function cardOf(k) {
    var effect = effects[k];
    var card = el('div', 'card status-' + effect.status);
    card.dataset.effect = String(k);
    card.tabIndex = 0;
    var title = el('div', 'title');
    var name = el('span', 'name', effect.name === '' ? '(no name)' : effect.name);
    if (effect.name === '') name.classList.add('none');
    title.appendChild(name);
    if (effect.status !== 'known') {
      title.appendChild(el('span', 'badge', STATUS_TEXT[effect.status]));
    } else if (driven[k].size === 0) {
      title.appendChild(el('span', 'badge', 'no motors'));
    }
    card.appendChild(title);
    card.appendChild(el('div', 'how', howText(effect)));
    card.appendChild(vestOf(k));
    card.appendChild(trackLines(effect));
    card.addEventListener('click', function () { select(k); });
    card.addEventListener('keydown', function (event) {
      if (event.key === 'Enter' || event.key === ' ') select(k);
    });
    return card;
  }

  // ---- selection: an effect's card, its motors over the run and its log lines
  var selected = -1;
  function markSelection(k) {
    var group = document.getElementById('strip-selection');
    if (!group) return;
    group.textContent = '';
    var d = '';
    driven[k].forEach(function (tracks, m) {
      tracks.forEach(function (track) { d += segment(effects[k].at, track, m); });
    });
    if (d) group.appendChild(sv('path', { class: 'strip-selected', d: d }));
    document.querySelectorAll('.strip-label').forEach(function (label) {
      label.classList.toggle('hl', driven[k].has(Number(label.getAttribute('data-motor'))));
    });
  }
  function select(k) {
    document.querySelectorAll('.card.selected').forEach(function (c) {
      c.classList.remove('selected');
    });
    document.querySelectorAll('.line.hl').forEach(function (l) { l.classList.remove('hl'); });
    document.querySelectorAll('.strip-label.hl').forEach(function (l) {
      l.classList.remove('hl');
    });
    var group = document.getElementById('strip-selection');
    if (group) group.textContent = '';
    if (selected === k) {
      selected = -1;
      statusBox.dataset.selected = '';
      return;
    }
    selected = k;
    statusBox.dataset.selected = String(k);
    document.querySelectorAll('.card[data-effect="' + k + '"]').forEach(function (c) {
      c.classList.add('selected');
    });
    document.querySelectorAll('.line[data-effect="' + k + '"]').forEach(function (l) {
      l.classList.add('hl');
    });
    markSelection(k);
    var overview = document.getElementById('overview');
    overview.scrollLeft = Math.max(0, stripX(effects[k].at) - overview.clientWidth / 2);
  }

  // ---- the timeline: captions, script calls, requests and effects, log lines beside them
  var rows = [{ at: 0, kind: 'start', order: 0, seq: 0, lines: [] }];
  var beats = 0;
  timeline.forEach(function (action, i) {
    if (action.kind === 'wait') return;
    rows.push({ at: action.at, kind: action.kind === 'say' ? 'caption' : 'action',
      action: action, order: 1, seq: i, lines: [], beat: beats });
    if (action.kind === 'say') beats += 1;
  });
  var requestRow = new Map(), effectRow = [], group = null;
  data.otherRequests.forEach(function (other, i) {
    if (group && group.method === other.method && group.last === other.request - 1) {
      group.items.push(other);
      group.last = other.request;
    } else {
      group = { at: other.at, kind: 'requests', method: other.method, items: [other],
        last: other.request, order: 2, seq: i, lines: [] };
      rows.push(group);
    }
    requestRow.set(other.request, group);
  });
  effects.forEach(function (effect, k) {
    var row = { at: effect.at, kind: 'effect', effect: k, order: 3, seq: k, lines: [] };
    effectRow.push(row);
    rows.push(row);
  });
  rows.sort(function (a, b) { return a.at - b.at || a.order - b.order || a.seq - b.seq; });
  log.forEach(function (line, i) {
    var row = line.effect >= 0 ? effectRow[line.effect] : requestRow.get(line.request);
    if (!row) {
      var lo = 0, hi = rows.length - 1;
      while (lo < hi) {
        var mid = (lo + hi + 1) >> 1;
        if (rows[mid].at <= line.at) lo = mid; else hi = mid - 1;
      }
      row = rows[lo];
    }
    row.lines.push(i);
  });

  function rowOf(row) {
    var node = el('div', 'row ' + row.kind);
    node.appendChild(el('div', 'time', secs(row.at)));
    var main = el('div', 'main');
    if (row.kind === 'start') {
      main.textContent = 'Start-up: the plugin is loaded and reaches the service';
    } else if (row.kind === 'caption') {
      node.id = 'beat-' + row.beat;
      main.textContent = row.action.text;
      if (!row.action.text) {
        main.textContent = '(empty caption)';
        main.classList.add('none');
      }
    } else if (row.kind === 'action') {
      main.textContent = (row.action.kind === 'world' ? 'world: ' : 'script: ') + row.action.text;
    } else if (row.kind === 'requests') {
      var details = row.items.map(function (item) { return item.detail; }).join(', ');
      main.textContent = row.method + (row.items.length > 1 ? ' \u00d7' + row.items.length : '') +
        (row.items.some(function (item) { return item.detail; }) ? ': ' + details : '');
      main.dataset.requests = String(row.items.length);
    } else {
      main.appendChild(cardOf(row.effect));
    }
    node.appendChild(main);
    var lines = el('div', 'log');
    row.lines.forEach(function (i) {
      var line = el('div', 'line', log[i].text);
      line.dataset.line = String(i);
      if (log[i].effect >= 0) line.dataset.effect = String(log[i].effect);
      lines.appendChild(line);
    });
    node.appendChild(lines);
    return node;
  }

  // ---- drawing: the overview and the first rows at once, the rest in slices
  var list = document.getElementById('rows');
  var next = 0;
  function drawRows(count) {
    var fragment = document.createDocumentFragment();
    var end = Math.min(rows.length, next + count);
    for (; next < end; next += 1) fragment.appendChild(rowOf(rows[next]));
    list.appendChild(fragment);
    statusBox.textContent = 'Drawing\u2026 ' + next + ' of ' + rows.length + ' rows';
  }
  function finish() {
    performance.mark('report-drawn');
    statusBox.textContent = 'All ' + effects.length + ' effects drawn.';
    statusBox.dataset.effects = String(effects.length);
    statusBox.dataset.state = 'drawn';
  }
  function pump() {
    if (next < rows.length) {
      drawRows(400);
      setTimeout(pump, 0);
    } else {
      finish();
    }
  }
  drawStrips();
  drawRows(40);
  var pumping = false;
  function afterFirstFrame() {
    if (pumping) return;
    pumping = true;
    performance.mark('report-first-frame');
    pump();
  }
  // The mark goes after the frame that shows the first rows; a hidden page still finishes.
  requestAnimationFrame(function () { setTimeout(afterFirstFrame, 0); });
  setTimeout(afterFirstFrame, 500);
})();
</script>
</body>
</html>
)PAGE";

}  // namespace

// The text comes back unfilled: @NONCE@ stands in two places, the content policy and the tag of
// the main script, and @DATA@ in one. Both nonces must get the same value, or the browser refuses
// the script and the page stays at "Drawing". The data lands inside a script element, so it must
// be JSON with "<" escaped, as ScriptSafeJson writes it; a raw closing script tag in a log line
// would end the element early. Putting the nonce in before the data keeps a run's text that
// happens to contain @NONCE@ from being altered.
std::string_view ReportPageTemplate() {
    return kPage;
}

}  // namespace SkyrimVR_Korvane::sim
