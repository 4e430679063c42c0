// petservice: a pet service on 127.0.0.1 for trying the onboarding by hand.
//   petservice [--port N] [--clips DIR] [--id PET_ID] [--steps queued:0.1,image:0.4,walk:0.7,done:1]
//              [--endless-clips]
// Each status request moves the pet one step on; the last step repeats.
#include "support/LoopbackService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// Turns the command line into the settings of one local pet service, starts it listening and hands
// control to the Qt event loop. The identifier, clip folder, step schedule and optional clip fault
// are all set before listening starts, so the first request already meets the full setup. It
// returns 1 if the service cannot listen.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.addHelpOption();
    args.addOption({QStringLiteral("port"), QStringLiteral("Port to listen on (0: any)."),
                    QStringLiteral("port"), QStringLiteral("0")});
    args.addOption(
        {QStringLiteral("clips"), QStringLiteral("Folder of <motion>.mp4 clips."), QStringLiteral("dir")});
    args.addOption({QStringLiteral("id"), QStringLiteral("The pet identifier to hand out."),
                    QStringLiteral("id"), QStringLiteral("pet-1")});
    args.addOption({QStringLiteral("steps"), QStringLiteral("Status schedule, status:progress pairs."),
                    QStringLiteral("list"), QStringLiteral("queued:0.1,image:0.4,walk:0.7,done:1")});
    args.addOption({QStringLiteral("endless-clips"),
                    QStringLiteral("Answer every clip download with a body that never ends.")});
    // Prints the help or an error and exits by itself on --help or an unknown option, so the code
    // below sees only parsed options.
    args.process(app);

    petservice::PetServisi servis;
    servis.setPetId(args.value(QStringLiteral("id")));
    servis.setKlipKlasoru(args.value(QStringLiteral("clips")));
    QList<petservice::Adim> takvim;
    for (const QString& adim :
         args.value(QStringLiteral("steps")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // A step without a colon gets progress 0: "walk:0.7" gives walk and 0.7, while "queued"
        // alone gives queued and 0.
        const QStringList p = adim.split(QLatin1Char(':'));
        takvim.append({p.value(0), p.value(1, QStringLiteral("0")).toDouble()});
    }
    servis.setTakvim(takvim);
    if (args.isSet(QStringLiteral("endless-clips")))
        servis.arizaKoy(petservice::Rota::klip, petservice::Ariza::sonsuz().kere(-1));
    if (!servis.dinle(static_cast<quint16>(args.value(QStringLiteral("port")).toUInt()))) {
        QTextStream(stderr) << "petservice: cannot listen\n";
        return 1;
    }
    // The address is asked for only after listening has begun, since port 0 leaves the choice of
    // port open until then. Qt::endl flushes, so the line is out before exec() blocks.
    QTextStream(stdout) << "petservice: listening on " << servis.taban().toString() << Qt::endl;
    return app.exec();
}
