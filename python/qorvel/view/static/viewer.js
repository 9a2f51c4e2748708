// The chart viewer: the map, the palette and contour settings, a feature's attributes on a click, and the
// arcs of sector lights, which depend on the zoom and so are drawn here rather than in the tiles.
//
// The page's address may say what to show: ?palette=night&safety=12&bbox=w,s,e,n or chart=NAME, and
// preview=1 for the headless browser that takes the preview's picture (no controls). window.qorvelReady is
// true once the map has drawn everything it asked for, and false again while a change is being drawn;
// window.qorvelError holds the first error the map met, for the preview to report.
"use strict";

(function () {
  const PALETTES = ["day", "dusk", "night"];
  const DEFAULT_CONTOURS = { shallow: 2, safety: 10, deep: 30 };
  const SECTOR_RADIUS_PX = 45;
  const SECTOR_LEG_PX = 110;
  const query = new URLSearchParams(window.location.search);

  window.qorvelReady = false;

  function numberParameter(name, fallback) {
    const value = Number.parseFloat(query.get(name));
    return Number.isFinite(value) && value >= 0 && value <= 12000 ? value : fallback;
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
  };
  const preview = query.get("preview") === "1";
  if (preview) document.body.classList.add("preview");

  function styleUrl() {
    const contours = new URLSearchParams({
      shallow: String(settings.shallow), safety: String(settings.safety), deep: String(settings.deep),
    });
    return `/style/${encodeURIComponent(settings.palette)}.json?${contours}`;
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
        const [west, south, east, north] = found.bounds;
        return { bounds: [[west, south], [east, north]] };
      }
      showMessage(`no chart named ${chart}`);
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

  // A sector's limits are bearings towards the light, from seaward: seen from the light they are turned
  // about; the sector runs clockwise from the first limit to the second.
  function sectorFeatures(light, map) {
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
    const leg = (bearing) => ({
      type: "Feature",
      properties: { ...properties, part: "leg" },
      geometry: {
        type: "LineString", coordinates: [[lon, lat], destination(lon, lat, bearing, SECTOR_LEG_PX * perPixel)],
      },
    });
    const whole = second - first >= 359.9;
    return [
      { type: "Feature", properties: { ...properties, part: "arc" },
        geometry: { type: "LineString", coordinates: arc } },
      ...(whole ? [] : [leg(first), leg(second)]),
    ];
  }

  function updateSectors(map, lightsCode, chartSources) {
    const source = map.getSource("light-sectors");
    if (!source || lightsCode === undefined) return;
    const seen = new Set();
    const features = [];
    const lights = [];
    for (const [id, suffix] of Object.entries(chartSources)) {
      lights.push(...map.querySourceFeatures(id, {
        sourceLayer: `point_common_icon${suffix}`,
        filter: ["all", ["==", ["get", "OBJL"], lightsCode], [">=", ["get", "CATEGORY"], 201], ["has", "VAL2"]],
      }));
    }
    for (const light of lights) {
      const key = `${light.id}:${light.geometry.coordinates.join(",")}`;
      if (seen.has(key)) continue;
      seen.add(key);
      features.push(...sectorFeatures(light, map));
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

  // ---- A feature's attributes ----------------------------------------------------------------------------

  const HIDDEN_FIELDS = new Set(["OBJL", "band"]);

  function describe(feature, classes) {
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
      if (name !== "chart") row(name, value);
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

  function showFeatures(map, event, classes, chartSources) {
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
    for (const feature of unique.slice(0, 8)) content.appendChild(describe(feature, classes));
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
    let lightsCode;
    let chartSources = { chart: "" };
    let filters = new Map();
    const readStyle = () => {
      const metadata = map.getStyle().metadata || {};
      classes = metadata["qorvel:classes"] || {};
      chartSources = metadata["qorvel:chart-sources"] || { chart: "" };
      filters = scaminFilters(map);
      showAtZoom(map, filters);
      const lights = Object.entries(classes).find(([, value]) => value[0] === "LIGHTS");
      lightsCode = lights ? Number(lights[0]) : undefined;
      document.body.classList.toggle("dark", settings.palette !== "day");
    };
    map.on("style.load", readStyle);

    let sectorsPending = true;
    map.on("moveend", () => { sectorsPending = true; });
    map.on("zoomend", () => showAtZoom(map, filters));
    map.on("sourcedata", (event) => {
      if (event.sourceId in chartSources && event.isSourceLoaded) sectorsPending = true;
    });
    map.on("idle", () => {
      if (sectorsPending) {
        sectorsPending = false;
        updateSectors(map, lightsCode, chartSources);
        return; // the new arcs are drawn, and the map is idle again after them
      }
      window.qorvelReady = true;
    });
    map.on("click", (event) => showFeatures(map, event, classes, chartSources));
    map.on("error", (event) => {
      const text = event.error && event.error.message ? event.error.message : String(event.error);
      if (window.qorvelError === undefined) window.qorvelError = text;
      showMessage(text);
    });

    // The new style is fetched first and then handed over whole, so that the map is never idle between
    // the change and its drawing: the diff keeps the tiles, and only what differs is redrawn.
    const restyle = async () => {
      window.qorvelReady = false;
      sectorsPending = true;
      const replace = new URL(window.location.href);
      for (const name of ["palette", "shallow", "safety", "deep"]) {
        replace.searchParams.set(name, String(settings[name]));
      }
      window.history.replaceState(null, "", replace);
      try {
        map.setStyle(await fetchJson(styleUrl()), { diff: true });
        readStyle();
        map.triggerRepaint();
      } catch (error) {
        showMessage(String(error.message || error));
        window.qorvelReady = true;
      }
    };
    window.qorvelRestyle = (changes) => { Object.assign(settings, changes); syncPanel(); restyle(); };

    const panel = {
      palette: document.getElementById("palette"),
      shallow: document.getElementById("shallow"),
      safety: document.getElementById("safety"),
      deep: document.getElementById("deep"),
    };
    function syncPanel() {
      for (const [name, element] of Object.entries(panel)) element.value = String(settings[name]);
    }
    syncPanel();
    panel.palette.addEventListener("change", () => { settings.palette = panel.palette.value; restyle(); });
    for (const name of ["shallow", "safety", "deep"]) {
      panel[name].addEventListener("change", () => {
        const value = Number.parseFloat(panel[name].value);
        if (!Number.isFinite(value) || value < 0 || value > 12000) { syncPanel(); return; }
        settings[name] = value;
        restyle();
      });
    }
  }

  start().catch((error) => {
    window.qorvelError = String(error.message || error);
    showMessage(window.qorvelError);
    window.qorvelReady = true;
  });
})();
