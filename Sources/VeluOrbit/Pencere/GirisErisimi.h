#pragma once

class GirisGorunumu;
class GirisKontrol;

// Makes the onboarding card known to assistive technology through Qt's accessibility (the AT-SPI bridge on
// Linux): the card is a pane whose children are its logo, its texts and its controls, each control a button
// that can be pressed. Installed once per process.
void girisErisiminiKur();
// Tells assistive technology that the keyboard focus moved to a control of the card.
void girisOdagiBildir(GirisGorunumu* kart, GirisKontrol* kontrol);
