#pragma once

#include <QString>

// The private folders in the system's temporary folder that hold the files of a drop (a picture handed
// over as data, a photo fetched from a web address) until the photo intake has read them: named
// "tamsel-birakilan-<uuid>", owner-only, removed after a minute or at quit, whichever comes first.
namespace BirakmaKlasoru {

// How long a drop's files stay: the photo intake reads them right after it receives them.
constexpr int omurMs = 60000;

// A fresh folder in `gecici` (the system's temporary folder when empty); empty when it could not be made.
QString yap(const QString& gecici = {});

// Removes every folder `yap` made that is still there. Runs by itself when the application quits.
void hepsiniKaldir();

// Removes this user's drop folders in `gecici` that have outlived `omurMs`: those of a run that ended
// without quitting. Links are removed, never followed.
void eskileriTemizle(const QString& gecici = {});

} // namespace BirakmaKlasoru
