Scriptname Korvnae_PluginScript Hidden
{Plays haptic vest effects from game scripts through the SkyrimVR_Korvane plugin.}

; Plays the vest effect named effectName, turned toward a direction and moved up or down.
;   angle:    degrees relative to the way the player faces; 0 straight ahead, growing
;             counter-clockwise seen from above (90 = the player's left).
;   vertical: height offset; above 0.1 moves the pattern one row up, below 0 two rows down.
;   unused, unusedFlag: accepted and ignored.
Function PlayShock(String effectName, Float angle, Float vertical, Float unused, Bool unusedFlag) Global Native
