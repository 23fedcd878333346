#pragma once

// Where the space-weather and forecast services keep the documents the
// fetchers read, as a loopback server in a test serves them.
inline constexpr const char* windPath     = "/json/rtsw/rtsw_wind_1m.json";
inline constexpr const char* magPath      = "/json/rtsw/rtsw_mag_1m.json";
inline constexpr const char* kpPath       = "/products/noaa-planetary-k-index.json";
inline constexpr const char* xrayPath     = "/json/goes/primary/xrays-1-day.json";
inline constexpr const char* indicesPath  = "/json/solar-cycle/observed-solar-cycle-indices.json";
inline constexpr const char* dailyPath    = "/json/f107_cm_flux.json";
inline constexpr const char* forecastPath = "/weatherapi/locationforecast/2.0/compact";
