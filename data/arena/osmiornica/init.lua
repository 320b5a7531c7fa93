-- The arena "osmiornica": a sunken hall where a great octopus listens. The sand ring in
-- front of it is the fighting ground; the water carries a little noise of its own, so
-- only speech louder than it reaches across the whole ring.

function init()
    setArenaSize(40, 330, 720, 250)
    setArenaBg("arena/osmiornica/bg.xml")
    setArenaNoise(10)
    setArena{
        start = {
            {160, 455},
            {640, 455},
            {400, 360},
            {400, 550},
            {100, 360},
            {700, 550},
            {100, 550},
            {700, 360},
        },
    }
end

function update()
end
