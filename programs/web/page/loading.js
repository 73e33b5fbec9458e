// The module's download, with how far it has got: on a slow line the start panel shows it.
const KIB = 1024;

// The bytes of `name` beside the page; `progress(got, total)` hears each piece (total null
// when the server does not say). Rejects with the reason when the file cannot be had.
export function download(name, progress) {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', new URL(name, location.href));
    request.responseType = 'arraybuffer';
    request.onprogress = (event) => progress(event.loaded, event.lengthComputable ? event.total : null);
    request.onload = () => {
      if (request.status === 200) resolve(new Uint8Array(request.response));
      else reject(new Error(`${name}: the server answered ${request.status}`));
    };
    request.onerror = () => reject(new Error(`${name} could not be fetched`));
    progress(0, null);
    request.send();
  });
}

// "Loading… 45 %", or "Loading… 310 KiB" when the whole is not known.
export function loadingText(got, total) {
  if (total) return `Loading… ${Math.min(100, Math.floor((100 * got) / total))} %`;
  return `Loading… ${Math.round(got / KIB)} KiB`;
}
