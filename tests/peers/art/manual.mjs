// The manual in Debian's Chromium, driven by puppeteer-core: the language buttons, the choice kept across a
// reload, and the printed page black on white. Usage: node manual.mjs MANUAL_HTML PROFILE_DIR.
// puppeteer-core is the one installed for the web remote's page (tests/peers/remote). Prints one line per
// check; exits 1 when any failed.
import { mkdirSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const require = createRequire(join(dirname(fileURLToPath(import.meta.url)), "../remote/package.json"));
const puppeteer = require("puppeteer-core");

const [manual, profile, screens] = process.argv.slice(2);
let failures = 0;
const check = (ok, what) => {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (!ok) failures++;
};

const browser = await puppeteer.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  userDataDir: profile,
  // The sandbox cannot start as root; as any other user it stays on. An English browser: with nothing
  // chosen yet the manual opens in English.
  args: [...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []), "--disable-gpu", "--lang=en-US",
         "--disable-background-networking", "--disable-component-update", "--no-first-run", "--disable-sync"],
});

const shown = page => page.evaluate(() => ({
  body: document.body.className, lang: document.documentElement.lang, title: document.title,
  on: [...document.querySelectorAll(".langs button.on")].map(b => b.textContent),
}));

try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  await page.goto(pathToFileURL(manual).href, { waitUntil: "load" });
  let s = await shown(page);
  check(s.body === "en" && s.title === "KYB-WOM — User manual", `nothing chosen, English browser: English (${JSON.stringify(s)})`);

  const click = async label => {
    const [button] = await page.$$(`xpath/.//div[contains(@class,"langs")]/button[normalize-space()="${label}"]`);
    if (!button) throw new Error(`no button "${label}"`);
    await button.click();
  };
  await click("Italiano");
  s = await shown(page);
  check(s.body === "" && s.lang === "it" && s.title === "KYB-WOM — Manuale d'uso" && s.on.join() === "Italiano",
        `"Italiano" clicked: Italian (${JSON.stringify(s)})`);
  // The Italian half shows, the English one is hidden.
  const visible = await page.evaluate(() => {
    const seen = sel => { const e = document.querySelector(sel); return e && e.offsetParent !== null; };
    return { it: seen("#intro > [lang=it]"), en: seen("#intro > [lang=en]") };
  });
  check(visible.it === true && visible.en === false, `Italian half shown, English hidden (${JSON.stringify(visible)})`);

  await page.reload({ waitUntil: "load" });
  s = await shown(page);
  check(s.body === "" && s.title === "KYB-WOM — Manuale d'uso", `after a reload the choice holds (${JSON.stringify(s)})`);

  await click("English");
  await page.reload({ waitUntil: "load" });
  s = await shown(page);
  check(s.body === "en" && s.on.join() === "English", `"English" chosen and reloaded: English (${JSON.stringify(s)})`);

  // Printed: black text on white, the language buttons left out.
  await page.emulateMediaType("print");
  const printed = await page.evaluate(() => {
    const style = sel => { const e = document.querySelector(sel); return e ? getComputedStyle(e) : null; };
    const body = style("body"), section = style("section"), h2 = style("h2"), langs = style(".langs");
    return { bodyColor: body.color, bodyBack: body.backgroundColor, sectionBack: section.backgroundColor,
             sectionColor: section.color, h2: h2.color, langs: langs.display };
  });
  check(printed.bodyColor === "rgb(0, 0, 0)" && printed.bodyBack === "rgb(255, 255, 255)" &&
        printed.sectionBack === "rgb(255, 255, 255)" && printed.sectionColor === "rgb(0, 0, 0)" &&
        printed.h2 === "rgb(0, 0, 0)" && printed.langs === "none",
        `print media: black on white, no language buttons (${JSON.stringify(printed)})`);
  await page.emulateMediaType("screen");
  const screen = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
  check(screen !== "rgb(255, 255, 255)", `on screen the dark palette (${screen})`);

  mkdirSync(screens, { recursive: true });
  for (const [w, h] of [[1280, 900], [412, 915]]) {
    await page.setViewport({ width: w, height: h });
    for (const l of ["it", "en"]) {
      await page.goto(pathToFileURL(manual).href + "?lang=" + l, { waitUntil: "load" });
      // Nothing wider than the screen: on a phone the page must not scroll sideways.
      const wide = await page.evaluate(() => document.documentElement.scrollWidth);
      check(wide <= w, `${l} at ${w}x${h}: no sideways scrolling (${wide} px wide)`);
      await page.screenshot({ path: join(screens, `manual-${l}-${w}x${h}.png`) });
    }
  }
} catch (e) {
  check(false, "the run: " + e.message);
} finally {
  await browser.close();
}
process.exit(failures ? 1 : 0);
