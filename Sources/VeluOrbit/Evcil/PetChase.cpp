// Chases: snowballs, the laser game's step and its catch test on landing, and the pet's reaction
// to smart commands.
#include "PetController.h"
#include "Platform/system/Log.h"

#include <algorithm>
#include <cmath>

void PetController::ballThrown(double landingX, double eta) {
    if (bench || forcedSleep || dragging || isAirborne() || laserOn) return;
    if (!std::isfinite(landingX) || !std::isfinite(eta)) return;
    chaseX = landingX;
    chaseUntil = clock + std::max(1.2 + eta, 1.5);
    crouchUntil = clock + 0.22;
    turnFrom.reset();
    // The ball is already in the air: the pet turns at once, without the turn-around.
    facing = lastFacing = landingX > pos.x() ? 1 : -1;
    setState(PetPose::walk, 20, 20);
    platform::logLine(
        QString::asprintf("[velu] kar topunu kovalıyor → x %.0f (%.1f sn sonra düşecek)", landingX, eta));
}

void PetController::ballCaught() {
    chaseX.reset();
    ++snowballs;
    bond += 2;
    // A pet in the air or in the hand keeps that pose; cheering there would drop it onto the floor.
    if (!isAirborne() && !dragging) setState(PetPose::happy, 1.6, 2);
    platform::logLine(QStringLiteral("[velu] kar topunu yakaladı · %1. top · bağ puanı %2")
                          .arg(QString::number(snowballs), QString::number(bond)));
}

void PetController::ballLanded(double x) {
    if (!chaseX || !std::isfinite(x)) return;
    chaseX = x;
    chaseUntil = clock + 2.5;
    platform::logLine(QStringLiteral("[velu] topu kaçırdı, düştüğü yere bakıyor"));
}

void PetController::laserStarted() {
    if (bench) return;
    laserOn = true;
    forcedSleep = false;
    cues.clear();
    chaseX.reset();
    laserReact = 0.5; // the first reaction comes half a second later
    if (!isAirborne() && !dragging) setState(PetPose::idle, 99, 99);
}

double PetController::withinEdge(double x) {
    const auto range = currentRange();
    if (!range || range->second - range->first <= 48) return pos.x();
    x = std::max(x, range->first + 22);
    return std::min(x, range->second - 22);
}

void PetController::laserTick() {
    if (state == PetPose::happy) { // after a catch
        if (stateTime > stateDuration) setState(PetPose::idle, 99, 99);
        return;
    }
    const std::optional<QPointF> p = laserPoint ? laserPoint() : std::nullopt;
    if (!p) {
        if (state == PetPose::walk) {
            chaseX.reset();
            setState(PetPose::idle, 99, 99);
        }
        return;
    }
    const double dx = p->x() - pos.x();

    switch (state) {
    case PetPose::walk:
        if (!chaseX)
            setState(PetPose::idle, 99, 99);
        else if (dx * facing > 14) // the dot is still ahead: follow it
            chaseX = withinEdge(p->x());
        return;
    case PetPose::sit:
    case PetPose::sleep:
        setState(PetPose::idle, 99, 99);
        return;
    case PetPose::idle:
        break;
    default:
        return;
    }

    if (turnFrom) return;
    const int s = dx >= 0 ? 1 : -1;
    if (s != facing && std::abs(dx) > 24) {
        facing = s;
        laserReact = stateTime + 0.3;
        return;
    }
    if (stateTime <= laserReact) return; // watching
    const double dy = p->y() - pos.y();
    const double tx = withinEdge(p->x());

    if (std::abs(dx) < 74 && -30 < dy && dy < 150) {
        const double x = withinEdge(pos.x() + std::clamp(dx, -48.0, 48.0));
        startJump(QPointF(x, pos.y()), supportID, true);
        facing = lastFacing = s;
        jumpDur = 0.7;
        hopping = true;
        laserPouncing = true;
        platform::logLine(QStringLiteral("[velu] lazere atıldı"));
    } else if (std::abs(tx - pos.x()) > 30) {
        chaseX = tx;
        chaseUntil = clock + 2.6;
        crouchUntil = clock + 0.22;
        lastFacing = facing;
        laserReact = uniform_(0.3, 0.65);
        setState(PetPose::walk, 20, 20);
        platform::logLine(QString::asprintf("[velu] lazeri kovalıyor → x %.0f", tx));
    } else if (std::abs(dx) > 110 && clock > laserEdgeJumpAt) {
        // Far beyond this edge: change edges to follow the dot, at most every 2.5 s.
        if (auto target = pickJumpTarget()) {
            laserEdgeJumpAt = clock + 2.5;
            startJump(target->second, target->first.ownerID, false);
        } else {
            laserReact = stateTime + 0.4;
        }
    } else {
        laserReact = stateTime + 0.4; // look again a little later
    }
}

// A pounce at the laser dot ends with the landing: caught when the dot is still within reach.
void PetController::resolvePounce() {
    if (!laserPouncing) return;
    laserPouncing = false;
    laserReact = uniform_(0.35, 0.7);
    if (!laserOn) return;
    const std::optional<QPointF> p = laserPoint ? laserPoint() : std::nullopt;
    if (p && std::abs(p->x() - pos.x()) < 54 && -40 < p->y() - pos.y() && p->y() - pos.y() < 150) {
        bond += 1;
        setState(PetPose::happy, 1.2, 1.5);
        platform::logLine(QStringLiteral("[velu] lazeri yakaladı · bağ puanı %1").arg(bond));
        if (onLaserCatch) onLaserCatch();
    } else {
        platform::logLine(QStringLiteral("[velu] lazeri kaçırdı"));
    }
}

void PetController::commandRan(const QString& name, CommandReaction reaction) {
    bond += 1;
    forcedSleep = false;
    if (!isAirborne() && !dragging && !bench) {
        chaseX.reset();
        if (reaction != CommandReaction::laser) {
            switch (reaction) {
            case CommandReaction::breakTime:
                cues.clear();
                break;
            case CommandReaction::screenshot:
                cues = {Cue::sit(7)};
                break;
            case CommandReaction::stayAwake:
                cues = {Cue::sit(6)};
                break;
            case CommandReaction::tidy:
                cues = {Cue::swat()};
                break;
            case CommandReaction::laser:
                break;
            }
            setState(PetPose::happy, 1.6, 2);
        }
    }
    platform::logLine(
        QStringLiteral("[velu] komut tepkisi: %1 · bağ puanı %2").arg(name, QString::number(bond)));
}
