-- The default fighter: a round-headed shouter with a big mouth.
--
-- Combo "running shout": start charging, walk while the breath gathers, and let go.
-- Instead of a plain speech the fighter leaps forward and, as it lands, shouts at its
-- full voice.

local DIR = "character/default/"

-- The leap of the running shout; reset whenever "update" runs, that is whenever no combo
-- is running.
local leap = { started = false }

local function runningShout()
    local _, _, vz = getSpeed()
    local forward = 220
    if getDirection() == "left" then forward = -220 end
    if not leap.started then
        leap.started = true
        setSpeed(forward, 0, 330)
        playSound("sound/jump.ogg")
        return
    end
    local _, _, z = getPosition()
    if z > 0 then
        setSpeed(forward, 0, vz)  -- keeps flying forward until it lands
        return
    end
    say(getVoiceVolume())
    playSound("sound/say_shout.ogg")
    leap.started = false
    endCombo()
end

function init()
    setCharacter{
        name = "Krzykacz",
        sprite = DIR .. "character.xml",
        shadow = DIR .. "shadow.xml",
        speech = DIR .. "speech.xml",
        hp = 100,
        moveSpeed = 150,
        voiceVolume = 4,
        speakSpeed = 0.6,
        lungCapacity = 100,
        airUsage = 30,
    }
    addCombo(runningShout, {"charge", "move", "say"})
end

-- Frightened by low health, the fighter walks faster.
function update()
    leap.started = false
    if getHp() < 0.3 * getMaxHp() then
        setMoveSpeed(200)
    else
        setMoveSpeed(150)
    end
end

-- A loud speech lifts the speaker off its feet.
function onSay(volume)
    if volume >= 0.9 * getVoiceVolume() then
        jump(160)
        playSound("sound/say_shout.ogg")
    elseif volume >= 0.5 * getVoiceVolume() then
        playSound("sound/say_hey.ogg")
    else
        playSound("sound/say_mumble.ogg")
    end
end

-- Raising the guard is a little hop back.
function onDefend()
    jump(90)
    playSound("sound/defend.ogg")
end

-- A hit knocks the fighter up, higher the harder it was; its own echo (a second
-- argument 0) only a little.
function onHit(damage, echo)
    if damage <= 0 then return end
    local force = 60 + 6 * damage
    if echo == 0 then force = 40 end
    if force > 300 then force = 300 end
    jump(force)
    playSound("sound/hit.ogg")
end
