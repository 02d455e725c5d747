// The page kept for use offline, and installable as an application: its
// manifest (name, icons, how it opens) and its service worker
// (service-worker.js), which caches every file of the site. Both need the
// page served over http(s): opened from file:// the page already is on the
// disk, and the browser would refuse the manifest there with an error in
// the console, so neither is asked for.
'use strict';

if (location.protocol === 'https:' || location.protocol === 'http:') {
  const manifest = document.createElement('link');
  manifest.rel = 'manifest';
  manifest.href = 'manifest.webmanifest';
  document.head.appendChild(manifest);
  // A worker needs a secure context (https, or this computer). It is
  // registered after the page's own start, which it must not slow down; a
  // failure leaves the page as it is, working while the network does.
  if (window.isSecureContext && 'serviceWorker' in navigator) {
    window.addEventListener('load', () => {
      navigator.serviceWorker.register('service-worker.js').catch(() => {});
    });
  }
}
