#pragma once

class PanelGorunumu;

// Makes the menu-bar panel known to assistive technology: the panel is a pane named "Tamsel" whose children
// are its controls, each with its visible title. Installed once per process.
void panelErisiminiKur();
// Tells assistive technology that the keyboard focus moved to the panel's focused control.
void panelOdagiBildir(PanelGorunumu* panel);
