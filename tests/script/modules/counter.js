window.counterLoads = (window.counterLoads || 0) + 1;
module.exports = { count: window.counterLoads };
