// The test program's npm packages, which tests/web/prepare.sh installs into the build folder
// (QUIB_WEB_PACKAGES, else build/web-packages), as the lock file here pins them: the source
// tree holds none of them.
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const folder = process.env.QUIB_WEB_PACKAGES ?? path.join(here, '..', '..', 'build', 'web-packages');
const require = createRequire(path.join(folder, 'package.json'));

export const puppeteer = require('puppeteer-core').default;
export const { PNG } = require('pngjs');
