// The example page of the application's web bridge: it calls the
// application's page commands, shows their answers and the events the
// application sends, and draws the progress of an export.
(function () {
  'use strict';

  var query = new URLSearchParams(location.search);
  // With ?report=1 every answer and event is also handed back to the
  // application as a "pageLog" call, so that a test can see what the page saw.
  var report = query.get('report') === '1';
  var taskId = '';

  function $(id) { return document.getElementById(id); }

  function show(kind, data) {
    var line = document.createElement('div');
    line.textContent = kind + ' ' + JSON.stringify(data);
    $('log').appendChild(line);
    $('log').scrollTop = $('log').scrollHeight;
    if (report) call('pageLog', { callbackName: '', kind: kind, data: data });
  }

  // call: one page command; its answer (when it has one) goes to the named function.
  function call(method, params) {
    if (typeof window.CallPCClientMethod !== 'function') return false;
    window.CallPCClientMethod(JSON.stringify({ method: method, params: params }));
    return true;
  }

  function progress(percent) {
    $('fill').style.width = Math.max(0, Math.min(100, percent)) + '%';
  }

  window.onExportAnswer = function (answer) {
    taskId = answer.taskid;
    $('state').textContent = 'export ' + taskId + ' queued';
    show('answer:ExportProject', answer);
  };
  window.onCancelAnswer = function (answer) {
    $('state').textContent = 'export ' + answer.taskid + ' cancelled';
    progress(0);
    show('answer:CancelExport', answer);
  };
  window.onSystemInfo = function (answer) { show('answer:GetSystemInfo', answer); };

  window._exportProgressCallback_listener = function (event) {
    progress(event.progress);
    $('state').textContent = 'export ' + event.taskid + ': ' + event.progress.toFixed(0) + '%';
    show('event:exportProgress', event);
  };
  window._exportCompleteCallback_listener = function (event) {
    if (event.success) progress(100);
    $('state').textContent = event.success ? 'done: ' + event.dst
                                           : 'failed (' + event.errno + ')';
    show('event:exportComplete', event);
  };

  // startExport / cancelExport: what the buttons do, callable from outside.
  window.startExport = function (project, output) {
    progress(0);
    return call('ExportProject', { path: project, outputPath: output, callbackName: 'onExportAnswer' });
  };
  window.cancelExport = function () {
    return call('CancelExport', { id: taskId, src: 'bridge-page', callbackName: 'onCancelAnswer' });
  };

  $('project').value = query.get('project') || '';
  $('output').value = query.get('output') || '';
  $('export').onclick = function () { window.startExport($('project').value, $('output').value); };
  $('cancel').onclick = function () { window.cancelExport(); };
  $('info').onclick = function () { call('GetSystemInfo', { callbackName: 'onSystemInfo' }); };
  if (typeof window.CallPCClientMethod !== 'function') $('state').textContent = 'not inside the application';
})();
