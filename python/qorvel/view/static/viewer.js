// The chart viewer: the map, the palette and the mariner's safety settings, a feature's attributes on a click,
// and the arcs of sector lights, which depend on the zoom and so are drawn here rather than in the tiles.
//
// The page's address may say what to show: ?palette=night&safety=12&bbox=w,s,e,n or chart=NAME; the depths
// shallow, safety, deep and safetydepth are in metres whatever the units (metres, feet, fathoms, fathoms-feet)
// the page prints and takes them in; shallowpattern=1 hatches the water shallower than the safety contour and
// legs=1 runs the legs of sector lights out to the lights' range; display=base, standard or all (the default)
// shows the display categories up to that one, Base always; date=YYYY-MM-DD is the viewing day (today when left
// out), on which a feature outside its dates is hidden. preview=1 is for the headless browser that takes the
// preview's picture (no controls). A change of setting is written back into the address. The display scale, the
// over-scale factor of the chart at the screen's centre and the unit of depths are always shown.
// window.qorvelReady is true once the map has drawn everything it asked for, and false again while a change is
// being drawn; window.qorvelError holds the first error the map met, for the preview to report.
"use strict";

(function () {
  const PALETTES = ["day", "dusk", "night"];
  const UNITS = ["metres", "feet", "fathoms", "fathoms-feet"];
  const DISPLAYS = ["base", "standard", "all"];
  const DEFAULT_CONTOURS = { shallow: 2, safety: 10, deep: 30 };
  const DEPTHS = ["shallow", "safety", "deep", "safetydepth"];
  const SECTOR_RADIUS_PX = 45;
  const SECTOR_LEG_PX = 110;
  const METRES_PER_NAUTICAL_MILE = 1852;
  const query = new URLSearchParams(window.location.search);

  window.qorvelReady = false;

  function numberParameter(name, fallback) {
    const value = Number.parseFloat(query.get(name));
    return Number.isFinite(value) && value >= 0 && value <= 12000 ? value : fallback;
  }

  // A day as YYYY-MM-DD that the calendar has, or null.
  function dayParameter(name) {
    const said = query.get(name) || "";
    if (!/^[0-9]{4}-[0-9]{2}-[0-9]{2}$/.test(said)) return null;
    const [year, month, day] = said.split("-").map(Number);
    const date = new Date(Date.UTC(year, month - 1, day));
    return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day
      ? said : null;
  }

  // Today where the page is read, as YYYY-MM-DD.
  function today() {
    const now = new Date();
    const two = (number) => String(number).padStart(2, "0");
    return `${now.getFullYear()}-${two(now.getMonth() + 1)}-${two(now.getDate())}`;
  }

  function boxParameter() {
    const parts = (query.get("bbox") || "").split(",").map(Number.parseFloat);
    if (parts.length !== 4 || parts.some((value) => !Number.isFinite(value))) return null;
    return [[parts[0], parts[1]], [parts[2], parts[3]]];
  }

  const settings = {
    palette: PALETTES.includes(query.get("palette")) ? query.get("palette") : "day",
    shallow: numberParameter("shallow", DEFAULT_CONTOURS.shallow),
    safety: numberParameter("safety", DEFAULT_CONTOURS.safety),
    deep: numberParameter("deep", DEFAULT_CONTOURS.deep),
    // null: the safety contour's depth, following it.
    safetydepth: numberParameter("safetydepth", null),
    units: UNITS.includes(query.get("units")) ? query.get("units") : "metres",
    shallowpattern: query.get("shallowpattern") === "1",
    legs: query.get("legs") === "1",
    display: DISPLAYS.includes(query.get("display")) ? query.get("display") : "all",
    // null: today, following it.
    date: dayParameter("date"),
  };
  const preview = query.get("preview") === "1";
  if (preview) document.body.classList.add("preview");

  // The settings as the address and the style's address say them: depths in metres, a safety depth only where
  // the mariner set one of its own, options as 1 or 0; the viewing day in the address only where the mariner
  // chose one, and always in the style's, so that today is the page's and not the server's.
  function settingsQuery(forAddress) {
    const said = new URLSearchParams({
      shallow: String(settings.shallow), safety: String(settings.safety), deep: String(settings.deep),
    });
    if (settings.safetydepth !== null) said.set("safetydepth", String(settings.safetydepth));
    said.set("units", settings.units);
    said.set("shallowpattern", settings.shallowpattern ? "1" : "0");
    if (forAddress) said.set("legs", settings.legs ? "1" : "0");
    said.set("display", settings.display);
    if (settings.date !== null || !forAddress) said.set("date", settings.date ?? today());
    return said;
  }

  function styleUrl() {
    return `/style/${encodeURIComponent(settings.palette)}.json?${settingsQuery(false)}`;
  }

  function showMessage(text) {
    const element = document.getElementById("message");
    element.textContent = text;
    element.hidden = !text;
  }

  async function fetchJson(path) {
    const response = await fetch(path);
    if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
    return response.json();
  }

  // Where to look first: the box asked for, the chart asked for, or every chart.
  async function initialView(view) {
    const box = boxParameter();
    if (box) return { bounds: box };
    const chart = query.get("chart");
    if (chart) {
      const charts = await fetchJson("/charts.json");
      const wanted = chart.toUpperCase();
      const named = (c) => c.name.toUpperCase() === wanted || c.name.toUpperCase() === `${wanted}.000`;
      const found = charts.find(named);
      if (found && found.bounds) {
        // A Web Mercator map ends at about 85.05 degrees: a chart beyond is not shown, one reaching beyond is
        // fitted as far as the map goes.
        const limit = 85.0511287798066;
        const [west, south, east, north] = found.bounds;
        if (south < limit && north > -limit) {
          return { bounds: [[west, Math.max(south, -limit)], [east, Math.min(north, limit)]] };
        }
        showMessage(`the chart ${found.name} lies beyond the latitudes a Web Mercator map shows`);
      } else {
        showMessage(`no chart named ${chart}`);
      }
    }
    if (view.bounds) return { bounds: [[view.bounds[0], view.bounds[1]], [view.bounds[2], view.bounds[3]]] };
    return { center: [0, 0], zoom: 1 };
  }

  // ---- Sector lights -------------------------------------------------------------------------------------

  const EARTH_RADIUS = 6378137;

  function destination(lon, lat, bearingDegrees, metres) {
    const bearing = (bearingDegrees * Math.PI) / 180;
    const dLat = (metres * Math.cos(bearing)) / EARTH_RADIUS;
    const dLon = (metres * Math.sin(bearing)) / (EARTH_RADIUS * Math.cos((lat * Math.PI) / 180));
    return [lon + (dLon * 180) / Math.PI, lat + (dLat * 180) / Math.PI];
  }

  function metresPerPixel(map, lat) {
    return (2 * Math.PI * EARTH_RADIUS * Math.cos((lat * Math.PI) / 180)) / (512 * 2 ** map.getZoom());
  }

  // The light's nominal range in metres: VALNMR where the tiles carry it, else the range its description ends
  // with ("Fl(2)R.6s13m7M": 7 nautical miles; the height is in small m); null when neither says.
  function lightRange(properties) {
    let miles = Number.parseFloat(properties.VALNMR);
    if (!Number.isFinite(miles)) {
      const said = /([0-9]+(?:\.[0-9]+)?)M(?![A-Za-z])/.exec(String(properties.LIGHT_DESCRIPTION || ""));
      miles = said ? Number.parseFloat(said[1]) : Number.NaN;
    }
    return Number.isFinite(miles) && miles > 0 ? miles * METRES_PER_NAUTICAL_MILE : null;
  }

  // A sector's limits are bearings towards the light, from seaward: seen from the light they are turned
  // about; the sector runs clockwise from the first limit to the second. The legs are a fixed length on
  // screen, or with the mariner's option run out to the light's range.
  function sectorFeatures(light, map, fullLegs) {
    const [lon, lat] = light.geometry.coordinates;
    const first = Number(light.properties.VAL1) + 180;
    let second = Number(light.properties.VAL2) + 180;
    if (!Number.isFinite(first) || !Number.isFinite(second)) return [];
    while (second <= first) second += 360;
    const perPixel = metresPerPixel(map, lat);
    const radius = SECTOR_RADIUS_PX * perPixel;
    const arc = [];
    const steps = Math.max(8, Math.ceil((second - first) / 4));
    for (let i = 0; i <= steps; i += 1) {
      arc.push(destination(lon, lat, first + ((second - first) * i) / steps, radius));
    }
    const properties = { CATEGORY: light.properties.CATEGORY };
    const range = fullLegs ? lightRange(light.properties) : null;
    const legLength = range === null ? SECTOR_LEG_PX * perPixel : range;
    const leg = (bearing) => ({
      type: "Feature",
      properties: { ...properties, part: "leg", full: range !== null },
      geometry: {
        type: "LineString", coordinates: [[lon, lat], destination(lon, lat, bearing, legLength)],
      },
    });
    const whole = second - first >= 359.9;
    return [
      { type: "Feature", properties: { ...properties, part: "arc" },
        geometry: { type: "LineString", coordinates: arc } },
      ...(whole ? [] : [leg(first), leg(second)]),
    ];
  }

  function updateSectors(map, lightsCode, sectorCategories, chartSources) {
    const source = map.getSource("light-sectors");
    if (!source || lightsCode === undefined) return;
    const seen = new Set();
    const features = [];
    const lights = [];
    for (const [id, suffix] of Object.entries(chartSources)) {
      lights.push(...map.querySourceFeatures(id, {
        sourceLayer: `point_common_icon${suffix}`,
        filter: ["all", ["==", ["get", "OBJL"], lightsCode],
          ["in", ["get", "CATEGORY"], ["literal", sectorCategories]], ["has", "VAL2"]],
      }));
    }
    for (const light of lights) {
      const key = `${light.id}:${light.geometry.coordinates.join(",")}`;
      if (seen.has(key)) continue;
      seen.add(key);
      features.push(...sectorFeatures(light, map, settings.legs));
    }
    source.setData({ type: "FeatureCollection", features });
  }

  // ---- SCAMIN at the map's own zoom ----------------------------------------------------------------------

  // The style shows a feature with SCAMIN from the zoom its tiles carry for it (`minzoom`, reckoned at its
  // latitude), but MapLibre evaluates a filter's ["zoom"] at the tile's whole zoom, up to a zoom late: whenever
  // the zoom settles, the map's own zoom takes its place in those filters.
  function withZoom(expression, zoom) {
    if (!Array.isArray(expression) || expression[0] === "literal") return expression;
    if (expression.length === 1 && expression[0] === "zoom") return zoom;
    return expression.map((part) => withZoom(part, zoom));
  }

  function scaminFilters(map) {
    const filters = new Map();
    for (const layer of map.getStyle().layers) {
      if (layer.metadata && layer.metadata["qorvel:scamin"] && layer.filter) filters.set(layer.id, layer.filter);
    }
    return filters;
  }

  function showAtZoom(map, filters) {
    const zoom = map.getZoom();
    for (const [id, filter] of filters) map.setFilter(id, withZoom(filter, zoom), { validate: false });
  }

  // ---- The display scale -------------------------------------------------------------------------------

  // Reckoned as the tiles reckon it: a tile of zoom z drawn over 512 pixels of 0.28 mm, Web-Mercator stretching the
  // map by 1 / cos(latitude); at the screen's centre.
  const EQUATOR_METRES = 40075016.68557849;
  const PIXEL_METRES = 0.00028;
  const UNIT_NAMES = { metres: "metres", feet: "feet", fathoms: "fathoms", "fathoms-feet": "fathoms and feet" };

  function displayScale(zoom, latitude) {
    return (EQUATOR_METRES * Math.cos((latitude * Math.PI) / 180)) / (512 * 2 ** zoom * PIXEL_METRES);
  }

  // The share of the chart drawn at the screen's centre (its name and compilation scale, `cscale`), or null.
  function chartAtCentre(map) {
    const ids = map.getStyle().layers
      .filter((layer) => (layer.metadata && layer.metadata["qorvel:layer"]) === "chart-shares")
      .map((layer) => layer.id);
    if (ids.length === 0) return null;
    const centre = map.project(map.getCenter());
    const found = map.queryRenderedFeatures([centre.x, centre.y], { layers: ids });
    return found.length > 0 ? found[0].properties : null;
  }

  // "1:12,000", and "x5.0" when the chart at the centre is drawn past its compilation scale.
  function showDisplayScale(map) {
    const scale = displayScale(map.getZoom(), map.getCenter().lat);
    document.getElementById("scale-text").textContent = `1:${Math.round(scale).toLocaleString("en-US")}`;
    const overscale = document.getElementById("overscale-text");
    const chart = chartAtCentre(map);
    const factor = chart ? Math.round((Number(chart.cscale) / scale) * 10) / 10 : Number.NaN;
    overscale.hidden = !(factor > 1);
    overscale.textContent = factor > 1 ? `x${factor.toFixed(1)}` : "";
    const compiled = chart ? Number(chart.cscale).toLocaleString("en-US") : "";
    overscale.title = factor > 1 ? `${chart.chart}, 1:${compiled}, shown at ${factor.toFixed(1)} times its scale` : "";
  }

  function showDepthUnit() {
    document.getElementById("depth-unit-text").textContent = `Depths in ${UNIT_NAMES[settings.units]}`;
  }

  // ---- A feature's attributes ----------------------------------------------------------------------------

  const HIDDEN_FIELDS = new Set(["OBJL", "band"]);

  function describe(feature, classes, notGiven) {
    const known = classes[String(feature.properties.OBJL)];
    const section = document.createElement("div");
    section.className = "feature";
    const heading = document.createElement("h3");
    const layer = feature.sourceLayer.replace(/_z[0-9]+$/, "");
    heading.textContent = known ? `${known[1]} (${known[0]})` : `${layer} feature`;
    section.appendChild(heading);
    const table = document.createElement("table");
    const row = (name, value) => {
      const tr = table.insertRow();
      tr.insertCell().textContent = name;
      tr.insertCell().textContent = value;
    };
    for (const [name, value] of Object.entries(feature.properties)) {
      if (HIDDEN_FIELDS.has(name) || value === "" || value === null) continue;
      if (name === "chart") continue;
      row(name, name in notGiven && value === notGiven[name] ? "(not given)" : value);
    }
    row("chart", feature.properties.chart ?? "");
    if (feature.id !== undefined) row("record", feature.id);
    section.appendChild(table);
    if (feature.id !== undefined && feature.properties.chart) addTexts(section, feature);
    return section;
  }

  // The notes, regulations and cautions the feature names (TXTDSC, NTXTDS), as the exchange set held them.
  async function addTexts(section, feature) {
    const query = new URLSearchParams({ chart: String(feature.properties.chart), id: String(feature.id) });
    let texts;
    try {
      texts = await fetchJson(`/texts.json?${query}`);
    } catch (error) {
      return; // the attributes are shown; a text the server cannot give is no reason to say more
    }
    for (const item of texts) {
      const heading = document.createElement("div");
      heading.className = "text-file";
      heading.textContent = `${item.attribute} ${item.file}`;
      section.appendChild(heading);
      const body = document.createElement("pre");
      body.className = "text-body";
      body.textContent = item.text === null ? "(not in the exchange set)" : item.text;
      section.appendChild(body);
    }
  }

  function showFeatures(map, event, classes, notGiven, chartSources) {
    const box = [[event.point.x - 5, event.point.y - 5], [event.point.x + 5, event.point.y + 5]];
    const found = map.queryRenderedFeatures(box).filter((f) => f.source in chartSources);
    const seen = new Set();
    const unique = found.filter((f) => {
      const key = `${f.sourceLayer}:${f.id}:${f.properties.chart}`;
      if (seen.has(key)) return false;
      seen.add(key);
      return true;
    });
    if (unique.length === 0) return;
    const content = document.createElement("div");
    content.id = "feature-attributes";
    for (const feature of unique.slice(0, 8)) content.appendChild(describe(feature, classes, notGiven));
    new maplibregl.Popup({ maxWidth: "360px" }).setLngLat(event.lngLat).setDOMContent(content).addTo(map);
  }

  // ---- The map -------------------------------------------------------------------------------------------

  async function start() {
    let view;
    try {
      view = await fetchJson("/view.json");
    } catch (error) {
      showMessage(`the server did not answer: ${error.message}`);
      window.qorvelReady = true;
      return;
    }
    if (view.message) showMessage(view.message);
    const where = await initialView(view);
    const map = new maplibregl.Map({
      container: "map",
      style: styleUrl(),
      ...where,
      fitBoundsOptions: { padding: 10 },
      maxZoom: 22,
      attributionControl: false,
      preserveDrawingBuffer: preview,
      fadeDuration: preview ? 0 : 300,
    });
    window.qorvelMap = map;
    window.qorvelSettings = settings;
    if (!preview) {
      map.addControl(new maplibregl.NavigationControl(), "top-right");
      map.addControl(new maplibregl.ScaleControl({ unit: "nautical" }), "bottom-left");
    }

    let classes = {};
    let notGiven = {};
    let units = { metres: ["m", 1] };
    let lightsCode;
    let sectorCategories = [];
    let chartSources = { chart: "" };
    let filters = new Map();
    const readStyle = () => {
      const metadata = map.getStyle().metadata || {};
      classes = metadata["qorvel:classes"] || {};
      notGiven = metadata["qorvel:not-given"] || {};
      units = metadata["qorvel:units"] || units;
      chartSources = metadata["qorvel:chart-sources"] || { chart: "" };
      filters = scaminFilters(map);
      showAtZoom(map, filters);
      const lights = Object.entries(classes).find(([, value]) => value[0] === "LIGHTS");
      lightsCode = lights ? Number(lights[0]) : undefined;
      // The sector lights' categories are the keys of their arcs' colours, as the core numbers them.
      sectorCategories = Object.keys(metadata["qorvel:lights"] || {}).map(Number);
      document.body.classList.toggle("dark", settings.palette !== "day");
      syncPanel();
    };
    map.on("style.load", readStyle);

    let sectorsPending = true;
    map.on("moveend", () => { sectorsPending = true; });
    map.on("move", () => showDisplayScale(map));
    map.on("zoomend", () => showAtZoom(map, filters));
    map.on("sourcedata", (event) => {
      if (event.sourceId in chartSources && event.isSourceLoaded) sectorsPending = true;
    });
    map.on("idle", () => {
      showDisplayScale(map);
      if (sectorsPending) {
        sectorsPending = false;
        updateSectors(map, lightsCode, sectorCategories, chartSources);
        return; // the new arcs are drawn, and the map is idle again after them
      }
      window.qorvelReady = true;
    });
    map.on("click", (event) => showFeatures(map, event, classes, notGiven, chartSources));
    map.on("error", (event) => {
      const text = event.error && event.error.message ? event.error.message : String(event.error);
      if (window.qorvelError === undefined) window.qorvelError = text;
      showMessage(text);
    });

    // The settings into the address, so that a reload or a link shows the same.
    const rememberSettings = () => {
      const replace = new URL(window.location.href);
      replace.searchParams.set("palette", settings.palette);
      if (settings.safetydepth === null) replace.searchParams.delete("safetydepth");
      if (settings.date === null) replace.searchParams.delete("date");
      for (const [name, value] of settingsQuery(true)) replace.searchParams.set(name, value);
      window.history.replaceState(null, "", replace);
    };

    // The new style is fetched first and then handed over whole, so that the map is never idle between
    // the change and its drawing: the diff keeps the tiles, and only what differs is redrawn.
    const restyle = async () => {
      window.qorvelReady = false;
      sectorsPending = true;
      rememberSettings();
      try {
        map.setStyle(await fetchJson(styleUrl()), { diff: true });
        readStyle();
        map.triggerRepaint();
      } catch (error) {
        showMessage(String(error.message || error));
        window.qorvelReady = true;
      }
    };
    // The legs of sector lights are the page's own drawing: a change redraws them, not the style.
    const redrawSectors = () => {
      window.qorvelReady = false;
      sectorsPending = true;
      rememberSettings();
      map.triggerRepaint();
    };
    window.qorvelRestyle = (changes) => {
      const styleChanges = Object.keys(changes).some((name) => name !== "legs");
      Object.assign(settings, changes);
      syncPanel();
      if (styleChanges) restyle(); else redrawSectors();
    };

    const panel = {
      palette: document.getElementById("palette"),
      units: document.getElementById("units"),
      shallow: document.getElementById("shallow"),
      safety: document.getElementById("safety"),
      deep: document.getElementById("deep"),
      safetydepth: document.getElementById("safetydepth"),
      shallowpattern: document.getElementById("shallowpattern"),
      legs: document.getElementById("legs"),
      display: document.getElementById("display"),
      date: document.getElementById("date"),
    };
    // The panel shows and takes depths in the mariner's unit, to a tenth; the settings keep metres.
    const unitMetres = () => (units[settings.units] || ["m", 1])[1];
    const shownDepth = (metres) => String(Math.round((metres / unitMetres()) * 10) / 10);
    function syncPanel() {
      panel.palette.value = settings.palette;
      panel.units.value = settings.units;
      for (const name of DEPTHS) {
        const metres = name === "safetydepth" && settings.safetydepth === null ? settings.safety : settings[name];
        panel[name].value = shownDepth(metres);
      }
      panel.shallowpattern.checked = settings.shallowpattern;
      panel.legs.checked = settings.legs;
      panel.display.value = settings.display;
      panel.date.value = settings.date ?? today();
      document.getElementById("depth-unit").textContent = (units[settings.units] || ["m"])[0];
      showDepthUnit();
    }
    syncPanel();
    panel.palette.addEventListener("change", () => { settings.palette = panel.palette.value; restyle(); });
    panel.units.addEventListener("change", () => { settings.units = panel.units.value; syncPanel(); restyle(); });
    for (const name of DEPTHS) {
      panel[name].addEventListener("change", () => {
        const metres = Number.parseFloat(panel[name].value) * unitMetres();
        if (!Number.isFinite(metres) || metres < 0 || metres > 12000) { syncPanel(); return; }
        // The panel shows a tenth of the unit: a value left as shown keeps its metres.
        if (shownDepth(metres) === shownDepth(settings[name] ?? settings.safety)) return;
        settings[name] = metres;
        restyle();
      });
    }
    panel.shallowpattern.addEventListener("change", () => {
      settings.shallowpattern = panel.shallowpattern.checked;
      restyle();
    });
    panel.legs.addEventListener("change", () => { settings.legs = panel.legs.checked; redrawSectors(); });
    panel.display.addEventListener("change", () => { settings.display = panel.display.value; restyle(); });
    // A day cleared from the input, or set to today, follows today again.
    panel.date.addEventListener("change", () => {
      const chosen = /^[0-9]{4}-[0-9]{2}-[0-9]{2}$/.test(panel.date.value) ? panel.date.value : null;
      settings.date = chosen === today() ? null : chosen;
      syncPanel();
      restyle();
    });
  }

  start().catch((error) => {
    window.qorvelError = String(error.message || error);
    showMessage(window.qorvelError);
    window.qorvelReady = true;
  });
})();
