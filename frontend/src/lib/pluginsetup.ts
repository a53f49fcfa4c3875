// The real page-plugin host: the back end's plugin methods behind sandboxed frames.
import * as api from './bridge';
import { makeSandboxFrame } from './frames';
import { PluginHost } from './pluginhost';
import { pluginHost } from './plugins';

export function installPluginHost() {
  pluginHost.install(
    new PluginHost({
      getPlugins: api.GetJSPlugins,
      loadCode: api.LoadPluginJS,
      loadView: api.LoadPluginView,
      readFile: api.PluginReadFile,
      writeFile: api.PluginWriteFile,
      notify: api.PluginNotify,
      fetch: api.PluginFetch,
      copy: (text) => api.PasteClipboardEntry(text),
      makeFrame: makeSandboxFrame,
    }),
  );
}
