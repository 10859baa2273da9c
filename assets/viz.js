// The page's charts, drawn with the charting library, which the head loads just before this
// file. Nothing of the program calls into this file; the views that draw charts add theirs here.
'use strict';

(() => {
  if (typeof window.d3 !== 'object') {
    console.error('viz.js: the charting library is not loaded; charts are off');
    return;
  }
  window.telmorViz = Object.freeze({ d3Version: window.d3.version });
})();
