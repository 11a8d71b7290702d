Scriptname Kovrane_PluginScript Hidden
{Companion of Korvnae_PluginScript (note the different spelling of the class name).}

; Accepts an effect name and does nothing: vest effects end on their own.
Function StopShock(String effectName) Global Native
