// The web remote page in Debian's Chromium (puppeteer-core), against the real server of remote_fixture:
// fixture states go in, the commands the page sends come out. Usage: node page.mjs FIXTURE SCREENS_DIR.
// Prints one line per check; exits 1 when any failed.
import { spawn } from "node:child_process";
import { mkdirSync } from "node:fs";
import { createInterface } from "node:readline";
import puppeteer from "puppeteer-core";

const [fixturePath, screens] = process.argv.slice(2);
let failures = 0;
const check = (ok, what) => {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (!ok) failures++;
};
const sleep = ms => new Promise(r => setTimeout(r, ms));

// One running server: its port, the commands seen so far, and a way to feed it states.
async function startServer(pin) {
  const child = spawn(fixturePath, [pin], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const cmds = [];
  const port = await new Promise((resolve, reject) => {
    lines.on("line", l => {
      if (l.startsWith("port ")) resolve(Number(l.slice(5)));
      else if (l.startsWith("cmd ")) cmds.push(l.slice(4));
    });
    child.on("exit", code => reject(new Error("fixture ended: " + code)));
  });
  return {
    port, cmds, child,
    state(s) { child.stdin.write("state " + JSON.stringify(s) + "\n"); },
    stop() { child.stdin.write("stop\n"); },
    quit() { child.stdin.write("quit\n"); child.kill(); },
    // The first command after position `start` of the list (take it before the action).
    async after(start, ms = 2000) {
      const t0 = Date.now();
      while (cmds.length === start && Date.now() - t0 < ms) await sleep(10);
      return cmds.length > start ? cmds[start] : null;
    },
  };
}

function row(p, utc, snr, hz, msg, extra = {}) {
  return { p, utc, snr, dt: 0.1, hz, msg, from: msg.split(" ")[1] || "", me: false, cq: msg.startsWith("CQ "),
           own: false, b4: 0, dxcc: 0, country: "ITALIA", ...extra };
}
function state(extra = {}) {
  const decodes = [];
  for (let i = 0; i < 120; i++) decodes.push(row(1000 + Math.floor(i / 20), "0800" + String(i % 60).padStart(2, "0"), -10, 500 + i * 10, "CQ K" + i + "AB FN42"));
  decodes.push(row(1006, "080130", -3, 1500, "Q1KMN K1ABC FN42", { me: true, from: "K1ABC" }));
  decodes.push(row(1006, "080130", 0, 1700, "CQ Q1KMN JN35", { own: true, from: "Q1KMN", country: "" }));
  const rx = [];
  for (let i = 0; i < 30; i++) rx.push(row(1006, "080130", -12, 1500, "Q1KMN K" + i + "ZZ -12"));
  return {
    ver: "1.0.19", call: "Q1KMN", grid: "JN35", utc: "08:01:37", mode: "FT8", band: "20 m", dial: "14.074 000 MHz",
    cat: "", period: 15.0, tin: 7.25, tx_enabled: false, transmitting: false, tuning: false, tx_sel: 5,
    msgs: ["K1ABC Q1KMN JN35", "K1ABC Q1KMN -05", "K1ABC Q1KMN R-05", "K1ABC Q1KMN RR73", "K1ABC Q1KMN 73", "CQ Q1KMN JN35"],
    dx: "K1ABC", dx_grid: "FN42", dx_country: "STATI UNITI", dx_dist: "6543 km", sent: "-05", rcvd: "", also: "",
    multi: [], rx_gain: 0.0, tx_level: -10.0, level: -32.4, rx_card: "USB Audio CODEC", log: null,
    decodes, rx, ...extra,
  };
}

const browser = await puppeteer.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  // The sandbox cannot start as root; as any other user it stays on.
  args: [...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : []), "--disable-gpu",
         "--disable-background-networking", "--disable-component-update", "--no-first-run", "--disable-sync"],
});

try {
  const srv = await startServer("1234");
  const base = `http://127.0.0.1:${srv.port}/`;
  srv.state(state());
  const page = await browser.newPage();
  await page.setViewport({ width: 412, height: 915 });
  const text = sel => page.$eval(sel, e => e.textContent);
  const shown = sel => page.$eval(sel, e => getComputedStyle(e).display !== "none");
  const until = async (fn, ms = 3000) => {
    const t0 = Date.now();
    while (Date.now() - t0 < ms) { if (await fn()) return true; await sleep(20); }
    return false;
  };

  // PIN from the address, then remembered.
  await page.goto(base + "?pin=1234");
  check(await until(async () => (await text("#station")) === "Q1KMN · JN35"), "the address's PIN fills the page");
  check(await page.evaluate(() => localStorage.getItem("kyb-pin")) === "1234", "the address's PIN is stored");
  await page.goto(base);
  check(await until(async () => (await text("#utc")) === "08:01:37"), "a later visit uses the stored PIN");
  // The address's PIN wins over a stored one.
  await page.evaluate(() => localStorage.setItem("kyb-pin", "9999"));
  await page.goto(base + "?pin=1234");
  check(await until(async () => (await text("#utc")) === "08:01:37") && !(await shown("#pinbox")),
        "the address's PIN wins over the stored one");
  await page.evaluate(() => localStorage.setItem("kyb-pin", "0000"));
  await page.goto(base);
  check(await until(() => shown("#pinbox")), "a wrong stored PIN shows the PIN box");
  await page.type("#pinin", " 1234 ");
  await page.click("#pinok");
  check(await until(async () => !(await shown("#pinbox")) && (await shown("#main"))), "the box's PIN opens the page");
  check(await page.evaluate(() => localStorage.getItem("kyb-pin")) === "1234", "the box's PIN is stored");

  // Rendering one full state, every row built anew (forgetting what was built), and the usual update: a new
  // period of 20 decodes in, the oldest 20 out.
  const next = state();
  next.decodes = next.decodes.slice(20);
  for (let i = 0; i < 20; i++) next.decodes.push(row(1007, "080145", -8, 600 + i * 10, "CQ N" + i + "CD EM10"));
  const [full, update, kept, shownRows] = await page.evaluate(next => {
    const median = t => t.sort((a, b) => a - b)[t.length >> 1];
    const timed = () => {
      const t = performance.now();
      render();
      void document.body.offsetHeight;  // layout included
      return performance.now() - t;
    };
    const first = st, full = [], update = [];
    for (let i = 0; i < 15; i++) {
      for (const k in built) delete built[k];
      full.push(timed());
    }
    const row = document.querySelector("#band .dec:nth-child(40)");
    for (let i = 0; i < 14; i++) {
      st = i % 2 ? first : next;
      update.push(timed());
    }
    st = next;
    render();
    const shown = [...document.getElementById("band").children].map(r => r.className === "sep" ? "@" + r.textContent : r.querySelector(".m").textContent);
    return [median(full), median(update), row.isConnected, shown];
  }, next);
  console.log(`info render of a full state (122 + 30 rows, layout included, median of 15): ${full.toFixed(2)} ms`);
  console.log(`info render of a new period (20 decodes in, 20 out, layout included, median of 14): ${update.toFixed(2)} ms`);
  check(kept, "a row still listed after a new period is the same node");
  const wantRows = [];
  for (const [i, d] of next.decodes.entries()) {
    if (!i || next.decodes[i - 1].p !== d.p) wantRows.push("@" + d.utc.slice(0, 2) + ":" + d.utc.slice(2, 4) + ":" + d.utc.slice(4));
    wantRows.push(d.msg);
  }
  check(JSON.stringify(shownRows) === JSON.stringify(wantRows), "after a new period the rows and separators are in the state's order");
  await page.evaluate(first => { st = first; render(); }, state());
  check(await page.$$eval("#band .dec", e => e.length) === 122, "band activity rows");
  check(await page.$$eval("#band .sep", e => e.length) === 7, "one separator per period");

  // Taps.
  srv.cmds.length = 0;
  const taps = [["#btx", "tx_on"], ["#bhalt", "halt"], ["#bcq", "cq"], ["#btune", "tune"], ["#blog", "log_open"],
                ["#msgs .msg:nth-child(3)", "sel 2"]];
  for (const [sel, want] of taps) {
    const at = srv.cmds.length;
    await page.click(sel);
    const got = await srv.after(at);
    check(got === want, `tap ${sel} sends ${want} (got ${got})`);
  }
  let at = srv.cmds.length;
  await page.click("#band .dec.own");
  check((await srv.after(at, 600)) === null, "a tap on the own row sends nothing");
  at = srv.cmds.length;
  await page.click("#band .dec.me");
  check((await srv.after(at)) === "reply 1006 1500 Q1KMN K1ABC FN42", "a tap on a decode answers it");
  check((await text("#toast")) === "Rispondo a K1ABC", "the reply toast");

  // Slider: moved and let go within 150 ms sends once, on release.
  srv.cmds.length = 0;
  await page.evaluate(() => {
    const s = document.getElementById("rxg");
    s.value = "-7"; s.dispatchEvent(new Event("input"));
    s.value = "-7.5"; s.dispatchEvent(new Event("input"));
    s.dispatchEvent(new Event("change"));
  });
  await sleep(500);
  check(srv.cmds.length === 1 && srv.cmds[0] === "rx_gain -7.500000", "slider released within 150 ms sends once: " + srv.cmds.join("|"));
  check((await text("#rxv")) === "-7.5 dB", "slider label");
  srv.cmds.length = 0;
  await page.evaluate(() => { const s = document.getElementById("txl"); s.value = "-20"; s.dispatchEvent(new Event("input")); });
  await sleep(400);
  check(srv.cmds.length === 1 && srv.cmds[0] === "tx_level -20.000000", "a moved slider sends 150 ms after the last move");

  // State texts enter the page as text.
  srv.state(state({ decodes: [row(1, "0800", -1, 100, "<img src=x onerror=window.__pwned=1> K1X")], dx: "<b>X</b>" }));
  await until(async () => (await page.$$eval("#band .dec", e => e.length)) === 1);
  await sleep(200);
  check(await page.evaluate(() => window.__pwned === undefined && !document.querySelector("#band img")),
        "markup in a decode is not run");
  check((await text("#band .dec .m")).startsWith("<img src=x"), "markup in a decode is shown as text");
  check((await text("#dx")) === "<b>X</b>", "markup in the partner is shown as text");
  check((await text("#band .dec .t")) === "0800", "a time that is not six characters stays as it is");

  // The log dialog.
  const entry = { id: "1766780000", call: "K1ABC", grid: "FN42", sent: "-05", rcvd: "-09", power: "50", name: "", comment: "",
                  band: "20 m", mode: "FT8", freq: "14.075 500", time: "08:00 – 08:02 UTC" };
  srv.state(state({ log: entry }));
  check(await until(() => page.$eval("#dlg", e => e.classList.contains("show"))), "the log dialog opens");
  check((await page.$eval("#f_rcvd", e => e.value)) === "-09", "the dialog's fields");
  check((await text("#loginfo")) === "20 m · FT8 · 14.075 500 MHz · 08:00 – 08:02 UTC", "the dialog's info line");
  await page.type("#f_comment", "buon segnale");
  at = srv.cmds.length;
  await page.click("#lsave");
  const saved = await srv.after(at);
  check(saved === "log_save id=1766780000 call=K1ABC grid=FN42 sent=-05 rcvd=-09 power=50 name= comment=buon segnale",
        "Registra sends the entry's id and fields: " + saved);
  check(await until(async () => (await text("#toast")) === "QSO registrato"), "QSO registrato after the answer");
  await sleep(1200);
  check(!(await page.$eval("#dlg", e => e.classList.contains("show"))), "the same entry does not reopen at once");
  srv.state(state({ log: null }));
  await sleep(1200);
  srv.state(state({ log: { ...entry, id: "1766780100", call: "K2BBB" } }));
  check(await until(async () => (await page.$eval("#f_call", e => e.value)) === "K2BBB"), "the next entry opens");
  srv.state(state({ log: null }));
  check(await until(() => page.$eval("#dlg", e => !e.classList.contains("show"))), "confirmed on the PC: closes");
  srv.state(state({ log: { ...entry, id: "1766780200" } }));
  await until(() => page.$eval("#dlg", e => e.classList.contains("show")));
  at = srv.cmds.length;
  await page.click("#lcancel");
  check((await srv.after(at)) === "log_cancel 1766780200", "Annulla names the entry");

  // A 390 px phone with the band list scrolled part way: the rows pass out of sight clear of the help line
  // above the list, with a gap between them.
  await page.setViewport({ width: 390, height: 844 });
  await page.evaluate(() => {
    const list = document.getElementById("band");
    window.scrollTo(0, list.parentElement.offsetTop - document.querySelector("header").offsetHeight - 10);
    list.scrollTop = 200;
  });
  await sleep(150);
  const gap = await page.evaluate(() => {
    const list = document.getElementById("band");
    return list.getBoundingClientRect().top - list.previousElementSibling.getBoundingClientRect().bottom;
  });
  check(gap >= 6, "390 px: the scrolled band list keeps clear of its help line (gap " + gap + " px)");
  await page.screenshot({ path: `${screens}/remote-page-390x844-band-scrolled.png` });

  // Screenshots, dark and light, phone and tablet.
  mkdirSync(screens, { recursive: true });
  await page.evaluate(() => window.scrollTo(0, 0));
  srv.state(state({ transmitting: true, tx_enabled: true, tin: 4.2 }));
  await sleep(1300);
  for (const scheme of ["dark", "light"]) {
    await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: scheme }]);
    for (const [w, h] of [[412, 915], [1024, 768]]) {
      await page.setViewport({ width: w, height: h });
      await sleep(150);
      await page.screenshot({ path: `${screens}/remote-page-${w}x${h}-${scheme}.png` });
    }
  }
  check(true, "screenshots in " + screens);

  // Not stored: the server is gone when Registra is pressed.
  await page.setViewport({ width: 412, height: 915 });
  srv.state(state({ log: { ...entry, id: "1766780300" } }));
  await until(() => page.$eval("#dlg", e => e.classList.contains("show")));
  await page.$eval("#f_name", e => { e.value = "Mario"; });
  srv.stop();
  await sleep(100);
  await page.click("#lsave");
  check(await until(async () => (await text("#toast")) === "KYB-WOM non risponde"), "no answer: KYB-WOM non risponde");
  check(await page.$eval("#dlg", e => e.classList.contains("show")) && (await page.$eval("#f_name", e => e.value)) === "Mario",
        "no answer: the dialog is back with the typed values");
  check(await until(async () => (await text("#pill")) === "offline"), "no server: offline");
  srv.quit();

  // Wrong PINs lock the address out; the box says so.
  const lock = await startServer("2468");
  const p2 = await browser.newPage();
  await p2.goto(`http://127.0.0.1:${lock.port}/?pin=1111`);
  await until(() => p2.$eval("#pinbox", e => getComputedStyle(e).display !== "none"));
  for (const wrong of ["2222", "3333", "4444", "5555"]) {
    await p2.$eval("#pinin", e => { e.value = ""; });
    await p2.type("#pinin", wrong);
    await p2.click("#pinok");
    await sleep(250);
  }
  check(await until(async () => (await p2.$eval("#pinmsg", e => e.textContent)) === "Troppi PIN sbagliati: riprova fra un minuto."),
        "five wrong PINs: the lock-out text");
  await p2.$eval("#pinin", e => { e.value = ""; });
  await p2.type("#pinin", "2468");
  await p2.click("#pinok");
  await sleep(1500);
  check(await p2.$eval("#pinbox", e => getComputedStyle(e).display !== "none"), "locked: even the right PIN is refused");
  lock.quit();
} catch (e) {
  check(false, "unexpected: " + (e && e.stack || e));
} finally {
  await browser.close();
}
process.exit(failures ? 1 : 0);
