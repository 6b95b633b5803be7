#pragma once

// Two small floor plans of the same flat, one as a plotter file and one as an SVG drawing:
// outer walls, inner walls with a gap for a door, a door leaf with its swing, furniture
// (a square, a round table, a filled polygon) and three room labels.
#include <QByteArray>

namespace floorplans {

// Pens: 1 black walls and labels, 2 red door, 3 blue furniture; 400 x 280 mm.
inline QByteArray plotterFloorPlan()
{
    return "IN;PC1,0,0,0;PC2,200,0,0;PC3,0,0,200;PW0.5,1;SP1;"
           "PU0,0;EA400000,280000;PU160000,0;PD160000,200000;PU160000,240000;"
           "PD160000,280000;PU0,140000;PD120000,140000;"
           "SP2;PU160000,240000;PD200000,240000;PU200000,240000;PD;"
           "AA160000,240000,-90;PU;"
           "SP3;PU300000,100000;RR20000,20000;PU80000,200000;CI30000;"
           "PU240000,200000;PM0;PD340000,200000,340000,260000;PM2;FP;"
           "SP1;SI15,25;PU20000,40000;LBKitchen\x03;PU200000,40000;"
           "LBLiving room\x03;PU20000,240000;LBBath\x03";
}

// Groups Walls (black), Doors (#c80000), Furniture (#0000c8, a green curve) and Labels;
// 200 x 140 mm.
inline QByteArray svgFloorPlan()
{
    return R"~(<svg xmlns="http://www.w3.org/2000/svg" width="200mm" height="140mm" viewBox="0 0 10000 7000">)~"
           R"~(<g id="Walls" stroke="black" fill="none"><rect x="0" y="0" width="10000" height="7000"/>)~"
           R"~(<path d="M4000 7000 V2000 M4000 1000 V0 M0 3500 H3000"/></g>)~"
           R"~(<g id="Doors" stroke="#c80000" fill="none"><path d="M4000 1000 H5000 A1000 1000 0 0 1 4000 2000"/></g>)~"
           R"~(<g id="Furniture"><rect x="7500" y="4500" width="500" height="500" fill="#0000c8"/>)~"
           R"~(<circle cx="2000" cy="2000" r="750" fill="none" stroke="#0000c8"/>)~"
           R"~(<path d="M6000 2000 h2500 v1500 z" fill="#0000c8"/>)~"
           R"~(<path d="M500 6500 C1500 5500 2500 6500 3500 5500" stroke="#008000" fill="none"/></g>)~"
           R"~(<g id="Labels" font-size="250"><text x="500" y="6000">Kitchen</text><text x="5000" y="6000">Living room</text>)~"
           R"~(<text x="500" y="1000">Bath</text></g></svg>)~";
}

} // namespace floorplans
