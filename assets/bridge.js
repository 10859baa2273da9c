// The page side of the desktop host: applies the program's mutation batches to the DOM and sends
// DOM events back. Node ids live only in this script's own map, so markup inserted as inner HTML
// can never pose as a node of the program.
'use strict';

(() => {
  // A copy of this page inside a frame is no page of the program's: it neither applies batches
  // nor announces itself (the host would send the whole tree to it).
  if (window.top !== window) return;
  const EVENT_URL = '/.host/event';
  const OP = {
    CreateElement: 0, CreateText: 1, SetAttribute: 2, RemoveAttribute: 3, SetProperty: 4,
    SetText: 5, SetInnerHtml: 6, SetStyle: 7, RemoveStyle: 8, InsertBefore: 9, Remove: 10,
    Listen: 11, Unlisten: 12, SetOwnHtml: 13,
  };
  const ELEMENT_OP = { ScrollIntoView: 0, ScrollTo: 1, Focus: 2, Measure: 3 };
  // Events that do not bubble reach a listener on their own node only.
  const NON_BUBBLING = new Set([
    'focus', 'blur', 'mouseenter', 'mouseleave', 'pointerenter', 'pointerleave', 'scroll',
    'scrollend', 'load', 'error', 'toggle', 'resize',
  ]);
  // Cancelable events whose handlers decide preventDefault/stopPropagation; they travel by a
  // synchronous request so the answer arrives before the browser acts. The frequent ones below
  // go asynchronously: blocking the page on every pointer move would make it stutter.
  const HIGH_FREQUENCY = new Set([
    'mousemove', 'pointermove', 'mouseover', 'mouseout', 'pointerover', 'pointerout',
    'touchmove',
  ]);
  // Linux and Windows use Ctrl for shortcuts where macOS uses Command.
  const PRIMARY_IS_META = /Mac/.test(navigator.platform);

  const root = document.getElementById('main');
  const nodes = new Map([[0, root]]);
  const ids = new WeakMap([[root, 0]]);
  const listens = new WeakMap(); // Node -> Set of event types
  const delegated = new Set(); // event types with a listener on the root
  const direct = new WeakMap(); // Node -> Map type -> handler (non-bubbling types)
  let applying = false;

  function node(id) {
    const n = nodes.get(id);
    if (n === undefined) throw new Error(`unknown node ${id}`);
    return n;
  }

  function forget(n) {
    const id = ids.get(n);
    if (id !== undefined && id !== 0) {
      nodes.delete(id);
      ids.delete(n);
      unwatchSize(n);
      anchorBoxes.delete(n);
      pinBoxes.delete(n);
    }
    for (let c = n.firstChild; c !== null; c = c.nextSibling) forget(c);
  }

  // Markup from outside (converted Markdown, tool summaries, file previews, records) keeps only
  // what a message is made of: no scripts, styles, frames, forms, event or style attributes, no
  // ids or names, no classes but those our own converters write, and links and images only to
  // places that cannot take the window away.
  const AGENT_TAGS = [
    'a', 'abbr', 'b', 'bdi', 'bdo', 'blockquote', 'br', 'caption', 'cite', 'code', 'col',
    'colgroup', 'dd', 'del', 'details', 'dfn', 'div', 'dl', 'dt', 'em', 'figcaption', 'figure',
    'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr', 'i', 'img', 'input', 'ins', 'kbd', 'li', 'mark',
    'ol', 'p', 'pre', 'q', 'rp', 'rt', 'ruby', 's', 'samp', 'small', 'span', 'strike', 'strong',
    'sub', 'summary', 'sup', 'table', 'tbody', 'td', 'tfoot', 'th', 'thead', 'time', 'tr', 'tt',
    'u', 'ul', 'var', 'wbr',
  ];
  // Attributes that hold no URL; href and src are decided apart (below).
  const AGENT_PLAIN_ATTRS = [
    'alt', 'title', 'class', 'align', 'start', 'reversed', 'colspan', 'rowspan', 'scope', 'abbr',
    'datetime', 'open', 'lang', 'dir', 'width', 'height', 'type', 'checked', 'disabled',
  ];
  // Links: the web and mail, which open outside the window. Images: what the page's policy loads
  // (data: images; web images stay blocked by the policy, as they always were).
  const LINK_URL = /^(?:https?:|mailto:)/i;
  const IMAGE_URL = /^(?:https?:|data:image\/(?:png|gif|jpe?g|webp|bmp|avif);)/i;
  // Classes our converters and highlighters write; any other class could borrow the page's own
  // rules (a fixed overlay, a hidden composer).
  const AGENT_CLASS = new RegExp('^(?:language-[A-Za-z0-9_+#.-]{1,40}|hl-(?:cmt|comment|str|kw|num)' +
    '|tool-(?:rich-header|diff|diff-add|diff-del|diff-more|symbols-list|code-preview' +
    '|sym-(?:item|kind|name|lines|children|child|more)|search-(?:results|hit|path|content))' +
    '|write-preview)$');

  // What a link may lead to: the web without user information before the host
  // (`http://example.com@127.0.0.1/` reads as example.com and goes elsewhere), or mail with its
  // recipients and only the subject and body fields (attach, cc and the like would reach the mail
  // program). Null for anything else. The result is shown on hover as the link's title.
  function linkTarget(href) {
    let url;
    try {
      url = new URL(href.trim());
    } catch (err) {
      return null;
    }
    if (url.protocol === 'http:' || url.protocol === 'https:') {
      return url.username === '' && url.password === '' && url.host !== '' ? url.href : null;
    }
    if (url.protocol !== 'mailto:' || url.pathname === '') return null;
    const fields = url.search.slice(1).split('&')
      .filter((f) => /^(?:subject|body)$/i.test(f.split('=')[0]));
    return `mailto:${url.pathname}${fields.length > 0 ? `?${fields.join('&')}` : ''}`;
  }

  const purifier = typeof window.DOMPurify === 'function' ? window.DOMPurify(window) : null;
  if (purifier !== null) {
    purifier.setConfig({
      ALLOWED_TAGS: AGENT_TAGS,
      ALLOWED_ATTR: [...AGENT_PLAIN_ATTRS, 'href', 'src'],
      ADD_URI_SAFE_ATTR: AGENT_PLAIN_ATTRS,
      ALLOW_DATA_ATTR: false,
      ALLOW_ARIA_ATTR: false,
      ALLOW_UNKNOWN_PROTOCOLS: false,
      // Relative URLs would resolve against the program's own scheme, which is the window.
      ALLOWED_URI_REGEXP: LINK_URL,
      RETURN_DOM_FRAGMENT: true,
    });
    purifier.addHook('uponSanitizeAttribute', (node, data) => {
      const name = data.attrName;
      if (name === 'class') {
        data.attrValue = data.attrValue.split(/\s+/).filter((c) => AGENT_CLASS.test(c)).join(' ');
        if (data.attrValue === '') data.keepAttr = false;
      } else if (name === 'src') {
        data.keepAttr = node.nodeName === 'IMG' && IMAGE_URL.test(data.attrValue.trim());
        // Decided here: the general URL rule would drop what this allows.
        data.forceKeepAttr = data.keepAttr;
      } else if (name === 'href') {
        const target = node.nodeName === 'A' ? linkTarget(data.attrValue) : null;
        data.keepAttr = target !== null;
        if (target !== null) data.attrValue = target;
      } else if (name === 'type' || name === 'checked' || name === 'disabled') {
        data.keepAttr = node.nodeName === 'INPUT' || (name === 'type' && node.nodeName === 'OL');
      }
    });
    purifier.addHook('afterSanitizeAttributes', (node) => {
      // Task list boxes of converted Markdown: shown, never a control anyone can use or submit.
      if (node.nodeName === 'INPUT') {
        if (node.getAttribute('type') !== 'checkbox') {
          node.remove();
          return;
        }
        node.setAttribute('disabled', '');
      }
      if (node.nodeName === 'A') {
        node.setAttribute('rel', 'noopener noreferrer');
        // Where a click goes, whatever the text says.
        if (node.hasAttribute('href')) node.setAttribute('title', node.getAttribute('href'));
      }
    });
  } else {
    console.error('the sanitizer did not load: markup from outside is shown as text');
  }

  // Text with nothing but the highlighters' spans is inside the allow-list as it stands; such
  // rows (a file's thousands of lines) skip the sanitizer's own parse, which costs far more.
  const HIGHLIGHTED_TEXT = /^(?:[^<]|<span class=(["'])hl-(?:cmt|comment|str|kw|num)\1>|<\/span>)*$/;

  // The one way markup from outside enters the page: `el`'s children become what the sanitizer
  // keeps of `html`. Without the sanitizer the markup is shown as text, never parsed.
  function setAgentHtml(el, html) {
    if (HIGHLIGHTED_TEXT.test(html)) {
      el.innerHTML = html;
      return;
    }
    if (purifier === null) {
      el.textContent = html;
      return;
    }
    updateChildren(el, purifier.sanitize(html));
  }

  function sameAttributes(a, b) {
    if (a.attributes.length !== b.attributes.length) return false;
    for (const { name, value } of a.attributes) {
      if (b.getAttribute(name) !== value) return false;
    }
    return true;
  }

  // `el`'s children become `from`'s, as replaceChildren would make them, changing only what
  // differs: nodes equal to the new ones stay, a text that only grew is appended to, an element
  // of the same kind has its children updated alike. A streamed answer's open block converted
  // again as it grows (one long paragraph, say) then costs the page its new end: the nodes
  // before it are not made and laid out anew.
  function updateChildren(el, from) {
    let at = el.firstChild;
    let next = from.firstChild;
    while (at !== null && next !== null) {
      const following = next.nextSibling;
      if (!at.isEqualNode(next)) {
        if (at.nodeType === Node.TEXT_NODE && next.nodeType === Node.TEXT_NODE) {
          if (next.data.startsWith(at.data)) at.appendData(next.data.slice(at.data.length));
          else at.data = next.data;
        } else if (at.nodeType === Node.ELEMENT_NODE && next.nodeType === Node.ELEMENT_NODE &&
                   at.tagName === next.tagName && sameAttributes(at, next)) {
          updateChildren(at, next);
        } else {
          el.replaceChild(next, at);
          at = next;
        }
      }
      at = at.nextSibling;
      next = following;
    }
    while (at !== null) {
      const following = at.nextSibling;
      at.remove();
      at = following;
    }
    while (next !== null) {
      const following = next.nextSibling;
      el.appendChild(next);
      next = following;
    }
  }

  function formState(target, detail) {
    if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement ||
        target instanceof HTMLSelectElement) {
      detail.value = target.value;
      if (target instanceof HTMLInputElement &&
          (target.type === 'checkbox' || target.type === 'radio')) {
        detail.checked = target.checked;
      }
    }
  }

  function scrollState(target, detail) {
    const el = target === document ? document.scrollingElement : target;
    if (!(el instanceof Element)) return;
    detail.scroll_top = el.scrollTop;
    detail.scroll_left = el.scrollLeft;
    detail.scroll_width = el.scrollWidth;
    detail.scroll_height = el.scrollHeight;
    detail.client_width = el.clientWidth;
    detail.client_height = el.clientHeight;
  }

  function detailOf(e) {
    const detail = {};
    if (e instanceof MouseEvent) {
      detail.button = e.button;
      detail.buttons = e.buttons;
      detail.client_x = e.clientX;
      detail.client_y = e.clientY;
    }
    if (e instanceof KeyboardEvent) {
      detail.key = e.key;
      detail.code = e.code;
      detail.repeat = e.repeat;
      detail.is_composing = e.isComposing;
    }
    if (e instanceof MouseEvent || e instanceof KeyboardEvent) {
      detail.ctrl = e.ctrlKey;
      detail.shift = e.shiftKey;
      detail.alt = e.altKey;
      detail.meta = e.metaKey;
      detail.primary = PRIMARY_IS_META ? e.metaKey : e.ctrlKey;
    }
    formState(e.target, detail);
    if (e.type === 'scroll' || e.type === 'scrollend' || e.type === 'resize') {
      scrollState(e.target, detail);
    } else if (e instanceof WheelEvent) {
      scrollState(e.currentTarget, detail);
    }
    return detail;
  }

  function postAsync(message) {
    window.webkit.messageHandlers.telmorEvent.postMessage(JSON.stringify(message));
  }

  function postSync(message) {
    const request = new XMLHttpRequest();
    request.open('POST', EVENT_URL, false);
    request.setRequestHeader('Content-Type', 'application/json');
    try {
      request.send(JSON.stringify(message));
      if (request.status === 200) return JSON.parse(request.responseText);
      console.error(`event ${message.type} answered ${request.status}`);
    } catch (err) {
      console.error(`event ${message.type} not delivered: ${err}`);
    }
    return null;
  }

  // Input events numbered in the order they happen, and each field's last: the program's value
  // for a field says which input it answers, and one older than the field's last input (the
  // user typed on while the program caught up) is not written over the newer text.
  let inputsSent = 0;
  const lastInput = new WeakMap();

  function deliver(e, targetId) {
    if (applying) return; // focus moves while a batch rearranges nodes are not the user's
    const message = { target: targetId, type: e.type, detail: detailOf(e) };
    if (e.type === 'input' && 'value' in message.detail) {
      inputsSent += 1;
      message.detail.input_seq = inputsSent;
      lastInput.set(e.target, inputsSent);
    }
    if (!e.cancelable || HIGH_FREQUENCY.has(e.type)) {
      postAsync(message);
      return;
    }
    const outcome = postSync(message);
    if (outcome === null) return;
    if (outcome.prevent_default) e.preventDefault();
    if (outcome.stop_propagation) e.stopPropagation();
  }

  // One listener per type on the root: the event goes to the nearest node of ours at or above
  // its real target, once, and only when some node on that path listens for the type.
  function onDelegated(e) {
    let target;
    let listened = false;
    for (let n = e.target; n !== null && n !== document; n = n.parentNode) {
      const id = ids.get(n);
      if (id === undefined) continue;
      if (target === undefined) target = id;
      const types = listens.get(n);
      if (types !== undefined && types.has(e.type)) {
        listened = true;
        break;
      }
      if (n === root) break;
    }
    if (listened) deliver(e, target);
  }

  function listen(n, type) {
    let types = listens.get(n);
    if (types === undefined) listens.set(n, (types = new Set()));
    types.add(type);
    if (type === 'resize') {
      watchSize(n);
    } else if (NON_BUBBLING.has(type)) {
      let handlers = direct.get(n);
      if (handlers === undefined) direct.set(n, (handlers = new Map()));
      if (!handlers.has(type)) {
        const handler = (e) => {
          const id = ids.get(n);
          if (e.target === n && id !== undefined) deliver(e, id);
        };
        handlers.set(type, handler);
        n.addEventListener(type, handler);
      }
    } else if (!delegated.has(type)) {
      delegated.add(type);
      root.addEventListener(type, onDelegated);
    }
  }

  function unlisten(n, type) {
    const types = listens.get(n);
    if (types !== undefined) types.delete(type);
    if (type === 'resize') unwatchSize(n);
    const handlers = direct.get(n);
    if (handlers !== undefined && handlers.has(type)) {
      n.removeEventListener(type, handlers.get(type));
      handlers.delete(type);
    }
  }

  // Subtrees that the batch being applied brought into the document (moves are not arrivals).
  let inserted = [];

  // The web view honours autofocus only while the page loads; a field marked autofocus that a
  // batch brings in gets the focus here instead: the first such field, in document order.
  function autofocusArrived(arrived) {
    let first = null;
    for (const n of arrived) {
      if (!(n instanceof Element) || !n.isConnected) continue;
      const found = n.matches('[autofocus]') ? n : n.querySelector('[autofocus]');
      if (found === null) continue;
      if (first === null ||
          (first.compareDocumentPosition(found) & Node.DOCUMENT_POSITION_PRECEDING) !== 0) {
        first = found;
      }
    }
    if (first !== null && document.activeElement !== first) first.focus();
  }

  // Size changes. A container marked data-pin-end stays at its end while marked: when its own
  // box changes (a divider drag, a panel or banner beside or above it, the window) the content
  // has just been laid out anew, and the end moves. Listeners for 'resize' hear of the change
  // in the same frame, after the pin. The observer runs after layout and before paint, so no
  // frame shows the old offset.
  const sized = new Set(); // nodes watched, for either reason
  const sizeWatcher = new ResizeObserver((entries) => {
    keepReadingAbove(entries);
    for (const entry of entries) {
      const n = entry.target;
      if (!n.isConnected) continue;
      if (n.hasAttribute('data-pin-end')) pinToEnd(n);
      const types = listens.get(n);
      const id = ids.get(n);
      if (types !== undefined && types.has('resize') && id !== undefined) {
        deliver({ type: 'resize', target: n, cancelable: false }, id);
      }
    }
  });

  function watchSize(n) {
    if (sized.has(n)) return;
    sized.add(n);
    sizeWatcher.observe(n);
  }

  function unwatchSize(n) {
    if (!sized.delete(n)) return;
    sizeWatcher.unobserve(n);
  }

  // Parts marked data-lazy-layout are laid out only near the view, and out of it take the
  // height they had when last laid out, or an estimate: their height changes by itself when they
  // come into the view. In a container marked data-scroll-anchor (and not pinned), the container
  // scrolls by what such a change adds to or takes from parts that begin above the top of the
  // view (one reaching into it showed nothing while not laid out), so what the user reads below
  // stays where it is. The observer runs after layout and before paint: no frame shows a jump.
  const lastHeights = new WeakMap(); // marked part -> height at its last observation

  function estimatedHeight(n) {
    const px = parseFloat(getComputedStyle(n).containIntrinsicHeight.split(' ').pop());
    return Number.isFinite(px) ? px : undefined;
  }

  function keepReadingAbove(entries) {
    let shifts = null;
    for (const entry of entries) {
      const n = entry.target;
      if (!n.isConnected || !n.hasAttribute('data-lazy-layout')) continue;
      const height = entry.borderBoxSize?.[0]?.blockSize ?? n.getBoundingClientRect().height;
      // Before its first observation a part was laid out (if at all: the batch that brought it
      // in reads positions around it) as not yet near the view, at its estimate.
      const was = lastHeights.get(n) ?? estimatedHeight(n);
      lastHeights.set(n, height);
      if (was === undefined || was === height) continue;
      let box = n.parentElement;
      while (box !== null && !anchorBoxes.has(box)) box = box.parentElement;
      if (box === null || !box.hasAttribute('data-scroll-anchor') ||
          box.hasAttribute('data-pin-end')) continue;
      if (shifts === null) shifts = new Map();
      if (!shifts.has(box)) shifts.set(box, []);
      shifts.get(box).push([n.getBoundingClientRect().top, was, height]);
    }
    if (shifts === null) return;
    for (const [box, parts] of shifts) {
      // Top to bottom: each part was higher up by what the parts above it gained.
      parts.sort((a, b) => a[0] - b[0]);
      const top = box.getBoundingClientRect().top;
      let gained = 0;
      let above = 0;
      for (const [now, was, height] of parts) {
        if (now - gained < top - 0.5) above += height - was;
        gained += height - was;
      }
      if (Math.abs(above) >= 0.5) box.scrollTop += above;
    }
  }

  function pinToEnd(box) {
    const end = box.scrollHeight - box.clientHeight;
    if (Math.abs(box.scrollTop - end) >= 1) box.scrollTop = end;
  }

  // Scrolls a batch or the host asks for (a pin to the end, a ScrollTo), done once before the
  // next frame is laid out rather than each at once: each read of a scroll size lays the page
  // out, and a streamed answer brings several batches a frame. The last asked of each container
  // wins. Whatever reads the page for the host (a measure, a point) has them done first; a timer
  // does them when no frame comes (a hidden window).
  const scrollsDue = new Map(); // container -> 'end' or the ScrollTo's [top, left]
  let scrollsFrame = 0;
  let scrollsTimer = 0;
  function scrollBeforeFrame(box, to) {
    scrollsDue.set(box, to);
    if (scrollsFrame !== 0) return;
    scrollsFrame = requestAnimationFrame(scrollNow);
    scrollsTimer = setTimeout(scrollNow, 100);
  }
  function scrollNow() {
    if (scrollsFrame === 0) return;
    cancelAnimationFrame(scrollsFrame);
    clearTimeout(scrollsTimer);
    scrollsFrame = 0;
    const due = [...scrollsDue];
    scrollsDue.clear();
    for (const [box, to] of due) {
      if (!box.isConnected) continue;
      if (to !== 'end') {
        box.scrollTo({ top: to[0] ?? box.scrollTop, left: to[1] ?? box.scrollLeft });
      } else if (box.hasAttribute('data-pin-end')) {
        pinToEnd(box);
      }
    }
  }

  // The containers marked data-scroll-anchor or data-pin-end, kept as batches set and remove
  // the marks (nothing else sets them: markup from outside keeps no data attributes), so that a
  // batch never walks the whole page to find them. Checked for being in the page when used.
  const anchorBoxes = new Set();
  const pinBoxes = new Set();
  const pinnedNow = new Set(); // marked data-pin-end by the batch being applied

  function noteMark(el, name, marked) {
    if (name === 'data-lazy-layout') {
      if (marked) watchSize(el);
      else unwatchSize(el);
      return;
    }
    const boxes = name === 'data-pin-end' ? pinBoxes
      : name === 'data-scroll-anchor' ? anchorBoxes : null;
    if (boxes === null) return;
    if (!marked) {
      boxes.delete(el);
      return;
    }
    boxes.add(el);
    if (boxes === pinBoxes) pinnedNow.add(el);
  }

  // What a batch may move, found before it is applied from the nodes its operations name: the
  // marked containers it changes something in (or changes themselves), and whether it changes
  // anything in none of them (which may resize or move them). Only what the page already shows
  // counts: nodes the batch creates reach the page through an insertion into a shown one.
  function batchReach(batch) {
    const boxes = new Set();
    let outside = false;
    if (anchorBoxes.size === 0 && pinBoxes.size === 0) return { boxes, outside };
    const visit = (id) => {
      const n = nodes.get(id);
      if (n === undefined || !n.isConnected) return;
      let boxed = false;
      for (let at = n; at !== null; at = at.parentNode) {
        if (anchorBoxes.has(at) || pinBoxes.has(at)) {
          boxes.add(at);
          boxed = true;
        }
      }
      if (!boxed) outside = true;
    };
    for (const op of batch) {
      switch (op[0]) {
        case OP.CreateElement: case OP.CreateText: case OP.Listen: case OP.Unlisten: break;
        case OP.InsertBefore: visit(op[1]); visit(op[2]); break;
        default: visit(op[1]);
      }
    }
    return { boxes, outside };
  }

  // After a batch: every pinned container whose content the batch changed, that it marked or
  // brought into the page, is at its end (so one just inserted shows its end from its first
  // frame); every pinned one is watched for size changes (which pin it again). A pinned
  // container the batch did not touch has not moved: it is not read, so the batch forces no
  // layout for it.
  function keepPinned(reach, arrived) {
    for (const box of pinBoxes) {
      if (!box.isConnected || !box.hasAttribute('data-pin-end')) continue;
      const watched = sized.has(box);
      watchSize(box);
      if (!watched || reach.boxes.has(box) || pinnedNow.has(box) ||
          arrived.some((n) => n === box || n.contains(box))) {
        scrollBeforeFrame(box, 'end');
      }
    }
    pinnedNow.clear();
  }

  function applyOp(op) {
    switch (op[0]) {
      case OP.CreateElement: {
        const el = document.createElement(op[2]);
        nodes.set(op[1], el);
        ids.set(el, op[1]);
        break;
      }
      case OP.CreateText: {
        const text = document.createTextNode(op[2]);
        nodes.set(op[1], text);
        ids.set(text, op[1]);
        break;
      }
      case OP.SetAttribute: {
        const el = node(op[1]);
        el.setAttribute(op[2], op[3]);
        noteMark(el, op[2], true);
        break;
      }
      case OP.RemoveAttribute: {
        const el = node(op[1]);
        el.removeAttribute(op[2]);
        noteMark(el, op[2], false);
        break;
      }
      case OP.SetProperty: {
        const el = node(op[1]);
        // The answer to an older input than the field's last: the answer to the last follows.
        if (op.length > 4 && op[4] < (lastInput.get(el) || 0)) break;
        // Writing an unchanged value would move the caret to the end.
        if (el[op[2]] !== op[3]) el[op[2]] = op[3];
        break;
      }
      case OP.SetText: node(op[1]).data = op[2]; break;
      case OP.SetInnerHtml: {
        const el = node(op[1]);
        let ours = false;
        for (let c = el.firstChild; c !== null; c = c.nextSibling) {
          ours = ours || ids.has(c);
          forget(c);
        }
        // Nodes of ours are never kept as agent markup.
        if (ours) el.replaceChildren();
        setAgentHtml(el, op[2]);
        break;
      }
      case OP.SetOwnHtml: {
        const el = node(op[1]);
        for (let c = el.firstChild; c !== null; c = c.nextSibling) forget(c);
        el.innerHTML = op[2];
        break;
      }
      case OP.SetStyle: node(op[1]).style.setProperty(op[2], op[3]); break;
      case OP.RemoveStyle: node(op[1]).style.removeProperty(op[2]); break;
      case OP.InsertBefore: {
        const before = op[3] === 0 ? null : node(op[3]);
        const child = node(op[2]);
        const arriving = !child.isConnected;
        node(op[1]).insertBefore(child, before);
        if (arriving && child.isConnected) inserted.push(child);
        break;
      }
      case OP.Remove: {
        const n = node(op[1]);
        n.remove();
        forget(n);
        break;
      }
      case OP.Listen: listen(node(op[1]), op[2]); break;
      case OP.Unlisten: unlisten(node(op[1]), op[2]); break;
      default: throw new Error(`unknown op ${op[0]}`);
    }
  }

  // Moving a node takes it out of the document for a moment, which drops the focus; a batch
  // that only rearranges must leave the user typing where they were.
  function keepFocus(fn) {
    const active = document.activeElement;
    const selection = active !== null && 'selectionStart' in active
      ? [active.selectionStart, active.selectionEnd, active.selectionDirection] : null;
    fn();
    if (active !== null && active !== document.activeElement && active.isConnected) {
      active.focus({ preventScroll: true });
      if (selection !== null && selection[0] !== null) {
        try { active.setSelectionRange(...selection); } catch (err) { /* type without caret */ }
      }
    }
  }

  // Scroll anchoring: in a container marked data-scroll-anchor, a batch that changes heights
  // above the view (a spacer re-measured, items brought in above, a card toggled) must not move
  // what the user reads. Before the batch the first children that reach into the view are noted
  // with their offsets; after it the container scrolls by however far the first one still there
  // moved. Children marked data-anchor-skip (spacers) are never anchors. A few candidates, in
  // case the batch removes the first.
  const ANCHOR_CANDIDATES = 3;

  // The first child whose bottom is below `top`: children are laid out top to bottom.
  function firstReaching(box, top) {
    const children = box.children;
    let lo = 0;
    let hi = children.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (children[mid].getBoundingClientRect().bottom > top) hi = mid;
      else lo = mid + 1;
    }
    return lo;
  }

  // Only the containers the batch can move are read (each read of a position lays the page
  // out): those it changes something in, or all when it changes something outside every marked
  // container. A container pinned to its end is not anchored: the pin decides where it is.
  function noteAnchors(reach) {
    const noted = [];
    for (const box of anchorBoxes) {
      if (!box.isConnected || !box.hasAttribute('data-scroll-anchor') ||
          box.hasAttribute('data-pin-end')) continue;
      if (!reach.outside && !reach.boxes.has(box)) continue;
      scrollNow();
      const top = box.getBoundingClientRect().top;
      const children = box.children;
      const candidates = [];
      for (let i = firstReaching(box, top); i < children.length; i++) {
        const child = children[i];
        if (child.hasAttribute('data-anchor-skip')) continue;
        candidates.push([child, child.getBoundingClientRect().top - top]);
        if (candidates.length === ANCHOR_CANDIDATES) break;
      }
      if (candidates.length > 0) noted.push([box, candidates]);
    }
    return noted;
  }

  function keepAnchors(noted) {
    for (const [box, candidates] of noted) {
      if (!box.isConnected || !box.hasAttribute('data-scroll-anchor')) continue;
      const found = candidates.find(([child]) => child.parentNode === box);
      if (found === undefined) continue;
      const [child, offset] = found;
      const moved = child.getBoundingClientRect().top - box.getBoundingClientRect().top - offset;
      if (Math.abs(moved) >= 0.5) box.scrollTop += moved;
    }
  }

  let batchesApplied = 0;
  function apply(batch) {
    batchesApplied += 1;
    applying = true;
    inserted = [];
    let done = 0;
    const reach = batchReach(batch);
    const anchors = noteAnchors(reach);
    try {
      keepFocus(() => {
        for (const op of batch) {
          try {
            applyOp(op);
          } catch (err) {
            console.error(`op ${JSON.stringify(op).slice(0, 200)} failed: ${err.message}`);
          }
          done += 1;
        }
      });
    } finally {
      keepAnchors(anchors);
      keepPinned(reach, inserted);
      applying = false;
    }
    const arrived = inserted;
    inserted = [];
    autofocusArrived(arrived);
    return done;
  }

  // The host sends the next batch once this one is acknowledged. The acknowledgement waits for
  // the frame that shows the batch, so a flood of updates (a streamed answer) costs the page one
  // apply and one layout a frame, and leaves it time between frames for the user's keys. A hidden
  // window draws no frames: a timer answers then. The page's own clock functions are taken now,
  // before anything can replace them.
  const nextFrame = window.requestAnimationFrame.bind(window);
  const later = window.setTimeout.bind(window);
  const NO_FRAME_MS = 100;

  function applyAndAcknowledge(batch) {
    const done = apply(batch);
    return new Promise((resolve) => {
      let answered = false;
      const answer = () => {
        if (answered) return;
        answered = true;
        resolve(done);
      };
      nextFrame(() => later(answer, 0));
      later(answer, NO_FRAME_MS);
    });
  }

  function measure(el) {
    const box = el.getBoundingClientRect();
    return {
      x: box.x, y: box.y, width: box.width, height: box.height,
      scroll_top: el.scrollTop, scroll_left: el.scrollLeft,
      scroll_width: el.scrollWidth, scroll_height: el.scrollHeight,
      client_width: el.clientWidth, client_height: el.clientHeight,
    };
  }

  function call(op, id, args) {
    const el = node(id);
    const behavior = args && args.smooth ? 'smooth' : 'auto';
    if (op === ELEMENT_OP.ScrollTo && behavior === 'auto') {
      scrollBeforeFrame(el, [args.top, args.left]);
      return null;
    }
    scrollNow();
    switch (op) {
      case ELEMENT_OP.ScrollIntoView: el.scrollIntoView({ behavior, block: 'nearest' }); return null;
      case ELEMENT_OP.ScrollTo:
        el.scrollTo({ top: args.top ?? el.scrollTop, left: args.left ?? el.scrollLeft, behavior });
        return null;
      case ELEMENT_OP.Focus: el.focus(); return null;
      case ELEMENT_OP.Measure: return measure(el);
      default: throw new Error(`unknown element call ${op}`);
    }
  }

  // Scripts of the head go in once the page has painted a frame: none of them draws the first
  // screen, and a large one would hold that screen back while it compiles.
  let painted = false;
  const waitingScripts = [];
  function afterFirstFrame(add) {
    if (painted) {
      add();
      return;
    }
    if (waitingScripts.push(add) > 1) return;
    const flush = () => {
      if (painted) return;
      painted = true;
      for (const waiting of waitingScripts.splice(0)) waiting();
    };
    requestAnimationFrame(() => requestAnimationFrame(flush));
    setTimeout(flush, 1000); // no frames while the window is hidden
  }

  // Each head element says whether it loaded (data-telmor-head: loading, loaded, failed); a
  // failure is logged. Scripts run in the order they were added, as a static head would run them.
  // Stylesheets the program had declared when it served the page came with it, inside it or
  // linked: the parser had them load before this script ran, so each has loaded or failed by now.
  function settleServedSheet(el) {
    el.dataset.telmorHead = el.sheet !== null ? 'loaded' : 'failed';
    if (el.sheet === null) console.error(`head element ${el.getAttribute('href')} did not load`);
  }
  document.head.querySelectorAll('link[data-telmor-head="loading"]').forEach(settleServedSheet);
  const servedSheet = (href) => [...document.head.querySelectorAll('link[rel="stylesheet"]')]
    .some((el) => el.getAttribute('href') === href) ||
    [...document.head.querySelectorAll('style[data-telmor-href]')]
      .some((el) => el.dataset.telmorHref === href);

  function addHead(kind, href) {
    if (kind === 0 && servedSheet(href)) return;
    const el = kind === 0 ? document.createElement('link') : document.createElement('script');
    el.dataset.telmorHead = 'loading';
    el.addEventListener('load', () => { el.dataset.telmorHead = 'loaded'; });
    el.addEventListener('error', () => {
      el.dataset.telmorHead = 'failed';
      console.error(`head element ${href} did not load`);
    });
    if (kind === 0) {
      el.rel = 'stylesheet';
      el.href = href;
      document.head.appendChild(el);
    } else {
      el.async = false;
      el.src = href;
      afterFirstFrame(() => document.head.appendChild(el));
    }
  }

  // A start-up figure: when the page first painted content, by its own clock (milliseconds
  // since the epoch). The host logs it.
  if (PerformanceObserver.supportedEntryTypes.includes('paint')) {
    new PerformanceObserver((list, observer) => {
      for (const entry of list.getEntries()) {
        if (entry.name !== 'first-contentful-paint') continue;
        observer.disconnect();
        window.webkit.messageHandlers.telmorPainted.postMessage(
          performance.timeOrigin + entry.startTime);
      }
    }).observe({ type: 'paint', buffered: true });
  }

  // The node of ours nearest at or above the element at a window point (where files were
  // dropped); null when the point holds none.
  function nodeAt(x, y) {
    scrollNow();
    for (let n = document.elementFromPoint(x, y); n !== null && n !== document; n = n.parentNode) {
      const id = ids.get(n);
      if (id !== undefined) return id;
    }
    return null;
  }

  // Copy from lists that hold only the rows near the view (a long file, a diff, a
  // conversation). Such a list is marked data-rows="<count>", each row it holds
  // data-row="<index>", and a row's text part, when it is not the whole row, data-row-text. A row
  // that leaves the page takes the selection's end in it along (the end moves to the list), so
  // each end's row and text are noted while the end is in a row. On copy, when the selection
  // reaches rows the page does not hold, the list's node gets a 'copy' event naming the selected
  // rows, and the program puts their whole text on the clipboard.
  const rowEnds = { anchor: null, focus: null };
  let allRowsOf = null; // the list Ctrl+A selected
  let pressedList = null; // the list of the last press

  function rowAt(n) {
    for (let at = n; at !== null && at !== document; at = at.parentNode) {
      if (!(at instanceof Element)) continue;
      if (at.hasAttribute('data-row')) {
        const list = at.parentNode instanceof Element ? at.parentNode.closest('[data-rows]') : null;
        return list === null ? null : { list, row: Number(at.getAttribute('data-row')), el: at };
      }
      if (at.hasAttribute('data-rows')) return null;
    }
    return null;
  }

  // The row's text before and after a point in it, as the page shows it.
  function rowTextAround(el, n, offset) {
    const part = el.querySelector('[data-row-text]') ?? el;
    const range = document.createRange();
    range.selectNodeContents(part);
    const whole = range.toString();
    const place = range.comparePoint(n, offset);
    if (place !== 0) return place < 0 ? { before: '', after: whole } : { before: whole, after: '' };
    range.setEnd(n, offset);
    const before = range.toString();
    return { before, after: whole.slice(before.length) };
  }

  function noteRowEnd(which, n, offset) {
    const found = n === null ? null : rowAt(n);
    const noted = rowEnds[which];
    if (found !== null) {
      rowEnds[which] = { list: found.list, row: found.row, ...rowTextAround(found.el, n, offset) };
    } else if (noted === null || n === null || !noted.list.contains(n)) {
      rowEnds[which] = null;
    } // else: in the list but in no row: its row left the page, the note holds
  }

  document.addEventListener('selectionchange', () => {
    const selection = document.getSelection();
    if (selection === null) return;
    noteRowEnd('anchor', selection.anchorNode, selection.anchorOffset);
    noteRowEnd('focus', selection.focusNode, selection.focusOffset);
  });

  document.addEventListener('mousedown', (e) => {
    // A press of another button (the context menu's Copy) keeps the selection.
    if (e.button !== 0) return;
    pressedList = e.target instanceof Element ? e.target.closest('[data-rows]') : null;
    allRowsOf = null;
  }, { capture: true });

  // Select all after a press in a list selects the list, as in a text field: its rows, also
  // those the page does not hold.
  document.addEventListener('keydown', (e) => {
    const primary = PRIMARY_IS_META ? e.metaKey : e.ctrlKey;
    const key = String(e.key).toLowerCase();
    if (!primary || e.altKey || e.shiftKey || key !== 'a') {
      // Keys that move or extend the selection end a select all; copying it does not.
      if (!['control', 'meta', 'shift', 'alt'].includes(key) && !(primary && key === 'c')) allRowsOf = null;
      return;
    }
    const active = document.activeElement;
    if (active instanceof HTMLInputElement || active instanceof HTMLTextAreaElement ||
        (active !== null && active.isContentEditable)) return;
    if (pressedList === null || !pressedList.isConnected) return;
    e.preventDefault();
    const range = document.createRange();
    range.selectNodeContents(pressedList);
    const selection = document.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    allRowsOf = pressedList;
  }, { capture: true });

  // The selected rows of a list as the copy event names them, or null when the page holds every
  // selected row (its own copy is whole then).
  function rowSelection(selection) {
    const range = selection.getRangeAt(0);
    const ends = [rowEnds.anchor, rowEnds.focus].filter((end) => end !== null);
    const list = allRowsOf ?? ends[0]?.list ?? null;
    if (list === null || !list.isConnected) return null;
    const count = Number(list.getAttribute('data-rows'));
    const held = list.querySelectorAll('[data-row]');
    if (!(count > 0)) return null;
    let start = { row: 0, tail: null };
    let end = { row: count - 1, head: null };
    if (allRowsOf === null) {
      const inList = ends.filter((x) => x.list === list);
      // An end outside the list lies before or after it: the list's first or last row whole.
      if (inList.length === 2) {
        const [a, b] = inList[0].row <= inList[1].row ? inList : [inList[1], inList[0]];
        if (a.row === b.row) return null;
        start = { row: a.row, tail: a.after };
        end = { row: b.row, head: b.before };
      } else if (!list.contains(range.startContainer)) {
        end = { row: inList[0].row, head: inList[0].before };
      } else {
        start = { row: inList[0].row, tail: inList[0].after };
      }
    }
    const first = held.length > 0 ? Number(held[0].getAttribute('data-row')) : count;
    const last = held.length > 0 ? Number(held[held.length - 1].getAttribute('data-row')) : -1;
    // An end whose row left the page has moved: the page's own copy would start or stop there.
    const moved = [[rowEnds.anchor, selection.anchorNode], [rowEnds.focus, selection.focusNode]]
      .some(([noted, n]) => noted !== null && rowAt(n) === null);
    if (!moved && start.row >= first && end.row <= last) return null;
    const text = (from, to) => {
      const part = document.createRange();
      part.setStart(from[0], from[1]);
      part.setEnd(to[0], to[1]);
      return part.toString();
    };
    const listStart = [list, 0];
    const listEnd = [list, list.childNodes.length];
    const before = list.contains(range.startContainer) ? ''
      : text([range.startContainer, range.startOffset], listStart);
    const after = list.contains(range.endContainer) ? ''
      : text(listEnd, [range.endContainer, range.endOffset]);
    return {
      list,
      detail: {
        first: start.row, last: end.row, first_tail: start.tail, last_head: end.head, before, after,
      },
    };
  }

  document.addEventListener('copy', (e) => {
    const selection = document.getSelection();
    if (selection === null || selection.rangeCount === 0 || selection.isCollapsed) return;
    const found = rowSelection(selection);
    if (found === null) return;
    const id = ids.get(found.list);
    if (id === undefined) return;
    const outcome = postSync({ target: id, type: 'copy', detail: found.detail });
    if (outcome !== null && outcome.prevent_default) {
      e.preventDefault();
      e.stopPropagation();
    }
  }, { capture: true });

  // What the bridge keeps per node, for the tests: it must follow what is in the page.
  const stats = () => ({ nodes: nodes.size, watched: sized.size, batches: batchesApplied });

  // The tree the program served the page with is built now, before the page announces itself:
  // the first screen does not wait for a round trip to the program. The announcement names that
  // serving, so the program sends only what changed after it.
  let served = 0;
  const firstTree = document.getElementById('telmor-first-tree');
  if (firstTree !== null) {
    firstTree.remove();
    try {
      const tree = JSON.parse(firstTree.textContent);
      apply(tree.ops);
      served = tree.served;
    } catch (error) {
      // Nothing half built stays: the program gives the whole tree to a page that built none.
      console.error(`the served tree was not built: ${error}`);
      clear();
      served = 0;
    }
  }

  // Drops every node of ours: the program gives the whole tree again after this.
  function clear() {
    for (const [id, n] of [...nodes]) {
      if (id === 0) continue;
      n.remove();
      forget(n);
    }
  }

  window.__telmorBridge = Object.freeze({
    applyAndAcknowledge, call, addHead, nodeAt, stats, clear,
  });
  window.webkit.messageHandlers.telmorReady.postMessage(served > 0 ? `ready ${served}` : 'ready');
})();
