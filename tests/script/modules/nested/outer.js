module.exports = { name: 'outer', dir: currentScriptDir };
module.exports.inner = requireModule('inner');
module.exports.lib = requireModule('lib');
