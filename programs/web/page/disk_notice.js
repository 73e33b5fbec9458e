// Opened from disk (file://), the browser runs no module script and fetches no file, so the
// show cannot run: the start panel says so at once and tells how to serve the folder. A
// classic script, as it must run where the page's modules cannot.
(() => {
  if (location.protocol !== 'file:') return;
  const path = decodeURIComponent(location.pathname);
  const folder = path.slice(0, path.lastIndexOf('/') + 1) || '/';
  const message = document.getElementById('message');
  const start = document.getElementById('start');
  const command = 'python3 -m http.server --bind 127.0.0.1';
  const line = (text) => document.createTextNode(text);
  const code = (text) => {
    const element = document.createElement('code');
    element.textContent = text;
    return element;
  };
  message.replaceChildren(
    line('Opened from disk, the page cannot play: it must be served. In its folder, '), code(folder),
    line(', run '), code(command), line(' and open '), code('http://127.0.0.1:8000/'), line('.'));
  message.hidden = false;
  message.classList.add('problem');
  start.textContent = 'Needs a web server';
  start.disabled = true;
  document.getElementById('loading').hidden = true;
  for (const control of document.querySelectorAll('#bar button, #bar input')) control.disabled = true;
  document.body.dataset.fromDisk = '1';
})();
