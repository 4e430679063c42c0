#pragma once

#include <QObject>
#include <QPointer>

class PetController;

// The smart commands of the ring and the menu. For now it only keeps the pet it will answer for.
class SmartCommands : public QObject {
    Q_OBJECT
public:
    explicit SmartCommands(PetController* pet, QObject* parent = nullptr);

private:
    QPointer<PetController> pet_;
};
