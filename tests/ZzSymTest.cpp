/*
 * Draws two named symbols in black on one white sheet and saves it as a PNG.
 */
#include "Platform/SymbolImages.h"
#include "support/QtApp.h"
#include <QPainter>
#include <gtest/gtest.h>
TEST(Sym, Render) {
    testsupport::ensureQtApp();
    const char* names[] = {"cloud","cloud.snow"};
    QImage sheet(2*100, 100, QImage::Format_RGB32); sheet.fill(Qt::white);
    QPainter p(&sheet);
    // Cells are 100 wide, so the second symbol starts at x 102.
    for (int i = 0; i < 2; ++i) p.drawImage(i*100+2, 2, platform::symbolImage(QString::fromLatin1(names[i]), 96, Qt::black));
    p.end(); sheet.save("/tmp/syms.png");
}
