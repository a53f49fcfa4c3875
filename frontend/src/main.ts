import '@fontsource/fira-code/300.css';
import '@fontsource/fira-code/400.css';
import '@fontsource/fira-code/500.css';
import '@fontsource/fira-code/600.css';
import '@fontsource/fira-code/700.css';
import './app.css';
import { mount } from 'svelte';
import App from './App.svelte';
import { installErrorReports } from './lib/errors';
import { nativeHost } from './lib/transport';

const target = document.getElementById('app')!;
if (!nativeHost()) document.documentElement.classList.add('in-browser');
installErrorReports();
mount(App, { target });
