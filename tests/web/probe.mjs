import { serve, launch, open } from './harness.mjs';
const server = await serve(process.argv[2]);
const { browser, close } = await launch();
const { page, problems } = await open(browser, server.url + '?test=1&show=' + (process.argv[3] ?? 'cga') + '&clock=12:00:00');
page.on('console', (m) => console.log('console', m.type(), m.text()));
await page.screenshot({ path: '/tmp/i13-before.png' });
await page.click('#start');
for (let i = 0; i < 10; ++i) {
  await new Promise((r) => setTimeout(r, 1000));
  console.log(JSON.stringify(await page.evaluate(() => ({ n: quibTest.presented.length, last: quibTest.presented.at(-1), first: quibTest.firstPictureMs, under: quibTest.underruns, runs: quibTest.runs, rate: quibTest.rate }))));
}
await page.screenshot({ path: '/tmp/i13-mid.png' });
console.log(problems);
await close(); server.close();
