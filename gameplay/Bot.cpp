/*
 * A computer player that steers one fighter only through the button array of its controller.
 * update counts the action's time down; when it is up, decide reads the other fighters' flags and
 * health and chooses an action, its time and its target. On the other frames, act releases every
 * button and presses the current action's buttons. The temper aggro weights the random draws, and
 * decide adjusts it at most once per rethinkTime.
 */
#include "gameplay/Bot.h"

#include "core/Controller.h"
#include "core/Log.h"
#include "core/Random.h"
#include "gameplay/Arena.h"
#include "gameplay/Character.h"

namespace {

// A fresh draw below p.
bool chance(float p) { return Random::fraction() < p; }

// Straight-line distance between the two positions; length gives a Vec4 whose x holds it.
float distance(const Character* a, const Character* b) {
    return Vec4(b->position).sub(a->position).length().x;
}

}  // namespace

Bot::~Bot() { clear(); }

void Bot::init() {
    arena = nullptr;
    character = nullptr;
    aggro = 0.1f + 0.5f * Random::fraction();
    rethinkTime = 0;
    Log::info("Bot.init: aggro: %f", aggro);
}

// The old fighter's controller is unset before the switch; a fighter given before setController
// receives null.
void Bot::setCharacter(Character* c) {
    if (character) character->controller = nullptr;
    character = c;
    if (character) character->controller = controller;
}

void Bot::clear() {
    arena = nullptr;
    character = nullptr;
}

void Bot::forget(Character* c) {
    if (!c) return;
    if (character == c) setCharacter(nullptr);
    if (target != c) return;
    target = nullptr;
    // as for a target that has left the arena: the time of an action that followed it is up
    if (action == ACTION_APPROACH || action == ACTION_RETREAT) actionTime = 0;
}

bool Bot::targetListed() const {
    for (const Character* c : arena->characters)
        if (c == target) return true;
    return false;
}

void Bot::update(float dt) {
    // a bot that joins before its fighter, arena or controller is there waits for them
    if (!arena || !character || !controller) return;
    // Both timers fall on every played frame; actionTime starts at 0, so the first such frame
    // decides.
    actionTime -= dt;
    rethinkTime -= dt;
    if (target && !targetListed()) {
        // the opponent has left the arena: never follow it, choose again
        target = nullptr;
        if (action == ACTION_APPROACH || action == ACTION_RETREAT) {
            decide();
            return;
        }
    }
    // A deciding frame presses nothing new: the buttons keep what the last act set until the next
    // frame acts.
    if (actionTime <= 0)
        decide();
    else
        act();
}

// Only presses, never releases, so act clears the buttons first. Screen y grows downward: with
// tolerance 100, a fighter at y 300 and a point at y 500 gets DOWN; one at y 450 gets nothing.
void Bot::moveToward(const Vec4& point, float tolerance) {
    const Vec4& s = character->position;
    if (point.x - tolerance > s.x) controller->buttons[BUTTON_RIGHT] = true;
    if (s.x > point.x + tolerance) controller->buttons[BUTTON_LEFT] = true;
    if (s.y < point.y - tolerance) controller->buttons[BUTTON_DOWN] = true;
    if (s.y > point.y + tolerance) controller->buttons[BUTTON_UP] = true;
}

void Bot::act() {
    if (!character || !controller) return;
    for (bool& b : controller->buttons) b = false;
    switch (action) {
        case ACTION_DEFEND:
            controller->buttons[BUTTON_B] = true;
            break;
        case ACTION_CHARGE:
            controller->buttons[BUTTON_A] = true;
            break;
        case ACTION_APPROACH:
            if (target) moveToward(target->position, APPROACH_TOLERANCE);
            break;
        case ACTION_RETREAT:
            if (target) {
                const Vec4& s = character->position;
                const Vec4 n = Vec4(target->position).sub(s).normalize();
                // n points from the fighter to the target; multiplying by (-200, 0, 0, 0) keeps
                // only its x part, so the goal lies 200 x n.x pixels on the far side at the
                // fighter's own y. A target straight to the right gives n.x 1 and presses LEFT;
                // one straight above or below presses nothing.
                const Vec4 goal = Vec4(s).add(Vec4(n).mul(Vec4(-RETREAT_DISTANCE, 0, 0, 0)));
                moveToward(goal, RETREAT_TOLERANCE);
            }
            break;
        default:
            break;
    }
}

Character* Bot::findNearest() {
    if (!arena || !character) return nullptr;
    Character* nearest = nullptr;
    float best = 0;
    for (Character* c : arena->characters) {
        if (c == character) continue;
        const float d = distance(character, c);
        if (!nearest || d <= best) {
            nearest = c;
            best = d;
        }
    }
    return nearest;
}

Character* Bot::findWeakest() {
    if (!arena || !character) return nullptr;
    Character* weakest = nullptr;
    for (Character* c : arena->characters) {
        if (c == character || !(c->hp > 0)) continue;
        if (!weakest || c->hp <= weakest->hp) weakest = c;
    }
    return weakest;
}

void Bot::decide() {
    if (!arena || !character) return;
    bool anyCharging = false;
    bool anySpeaking = false;
    float sum = 0;
    for (const Character* c : arena->characters) {
        if (c == character) continue;
        if (c->flags & Character::CHARGING) anyCharging = true;
        if (c->flags & Character::SPEAKING) anySpeaking = true;
        sum += c->hp;
    }

    if (rethinkTime <= 0) {
        // Full health waits 0.5 + 0.05 = 0.55 s until the next adjustment and half health 0.3 s,
        // so a hurt fighter revises its temper more often.
        const float health = character->maxHp > 0 ? 0.5f * character->hp / character->maxHp : 0;
        rethinkTime = health + 0.05f;
        if (!arena->characters.empty()) {
            // The sum holds only the others' health but is divided by the count of all fighters:
            // others at 60 and 40 beside one at 50 give 100 / 3 = 33.3, so 50 raises aggro.
            const float avg = sum / static_cast<float>(arena->characters.size());
            if (character->hp > avg && aggro < 0.6f)
                aggro += 0.05f;
            else if (character->hp < avg && aggro > 0.1f)
                aggro -= 0.05f;
        }
    }

    auto choose = [this](int32_t next, float seconds) {
        action = next;
        actionTime = seconds;
    };

    // Against a charge, the bot charges back with chance aggro, or waits 0.1 s while someone
    // speaks. The rest splits evenly between defending and retreating from the nearest, so aggro
    // 0.3 gives 30, 35 and 35 percent.
    if (anyCharging) {
        if (chance(aggro)) {
            if (anySpeaking)
                choose(ACTION_IDLE, 0.1f);
            else
                choose(ACTION_CHARGE, 0.3f * Random::fraction());
        } else if (Random::fraction() >= 0.5f) {
            choose(ACTION_DEFEND, 0.5f * Random::fraction());
        } else {
            target = findNearest();
            if (!target)
                choose(ACTION_DEFEND, 0.5f);
            else
                choose(ACTION_RETREAT, 1 + 0.25f * Random::fraction());
        }
        return;
    }

    if (!anySpeaking && Random::fraction() < 0.25f) {
        choose(ACTION_IDLE, 0.1f + 0.25f * Random::fraction());
        return;
    }

    // A draw under aggro targets the weakest, otherwise the nearest. A quarter of the time it
    // approaches anyway; otherwise it charges only within CHARGE_DISTANCE, holding A for 0.5 s
    // plus up to the fighter's speech time.
    target = chance(aggro) ? findWeakest() : findNearest();
    if (!target)
        choose(ACTION_IDLE, 0.5f);
    else if (chance(0.25f))
        choose(ACTION_APPROACH, 0.5f + 0.75f * Random::fraction());
    else if (distance(character, target) <= CHARGE_DISTANCE)
        choose(ACTION_CHARGE, 0.5f + character->speakSpeed * Random::fraction());
    else
        choose(ACTION_APPROACH, 0.5f + 0.75f * Random::fraction());
}
