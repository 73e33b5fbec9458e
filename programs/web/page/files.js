// Files beside the page, letter case ignored as far as a static server allows: the name as
// given, then in lower and in upper case. Fetched once each.
const files = new Map();

// { bytes } of the file, or { bytes: null, status } where there is none.
export function fetchFile(name) {
  const key = name.toLowerCase();
  if (!files.has(key)) {
    files.set(key, (async () => {
      let status = 404;
      for (const candidate of new Set([name, name.toLowerCase(), name.toUpperCase()])) {
        try {
          const response = await fetch(new URL(candidate, location.href), { cache: 'no-cache' });
          if (response.ok) return { bytes: new Uint8Array(await response.arrayBuffer()) };
          status = response.status;
        } catch {
          status = 404;
        }
      }
      return { bytes: null, status };
    })());
  }
  return files.get(key);
}
