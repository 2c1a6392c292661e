// The user's preferences that the download and the upload read alike,
// through the runtime's preference service.
//
// Any thread may call them; each reads the preference anew.
#ifndef SETTINGS_DOWNLOAD_PREFERENCES_H_
#define SETTINGS_DOWNLOAD_PREFERENCES_H_

// Whether a download also stores what deleted campaigns and ad groups hold
// ("application.settings.downloadDeletedCampaigns"); false when the
// preference is unset or cannot be read.
bool DownloadsKeepDeletedItems();

#endif  // SETTINGS_DOWNLOAD_PREFERENCES_H_
