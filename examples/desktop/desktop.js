// The example pages' side of the application's window and tab commands:
// each button with a data-method attribute calls that page command with the
// parameters in data-params (JSON, "{base}" replaced by the site's root, a
// value "{input:ID}" by what the input ID holds); answers and the
// application's events are written into the page's log.
(function () {
  'use strict';

  var base = location.href.replace(/[?#].*$/, '').replace(/(dravik\/)?[^\/]*$/, '');

  function log(text) {
    var line = document.createElement('div');
    line.textContent = text;
    var box = document.getElementById('log');
    box.appendChild(line);
    box.scrollTop = box.scrollHeight;
  }

  // The last answer's code also colours the status box: green 0, red otherwise.
  window.onCommandAnswer = function (answer) {
    log('answer ' + JSON.stringify(answer));
    var box = document.getElementById('status');
    if (box) box.style.background = answer && answer.code === 0 ? '#00c000' : '#c00000';
  };
  ['windowStatusChange', 'settingsUpdate', 'clickLogin', 'hoverLogin', 'transcodeProgress',
   'taskComplete'].forEach(function (name) {
    window['_' + name + 'Callback_listener'] = function (data) {
      log('event ' + name + ' ' + JSON.stringify(data));
    };
  });

  function call(method, params) {
    if (typeof window.CallPCClientMethod !== 'function') {
      log('not inside the application: ' + method);
      return;
    }
    params.callbackName = 'onCommandAnswer';
    window.CallPCClientMethod(JSON.stringify({ method: method, params: params }));
  }

  document.querySelectorAll('button[data-method]').forEach(function (button) {
    button.addEventListener('click', function () {
      var text = (button.getAttribute('data-params') || '{}').split('{base}').join(base);
      var params = JSON.parse(text);
      Object.keys(params).forEach(function (key) {
        var input = /^\{input:([\w-]+)\}$/.exec(params[key]);
        if (input) params[key] = (document.getElementById(input[1]) || {}).value || '';
      });
      log('call ' + button.getAttribute('data-method') + ' ' + JSON.stringify(params));
      call(button.getAttribute('data-method'), params);
    });
  });
})();
